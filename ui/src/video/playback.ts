// Pure rules of the video player: stream URLs, end detection, first-frame nudge, seek targets.
import { clamp } from '../clamp';

/** Speeds the speed button cycles through, in order. */
export const PLAYBACK_SPEEDS: readonly number[] = [1, 1.25, 1.5, 2];

/** How far (seconds) a fresh direct video is moved so that a picture shows before playback. */
export const FIRST_FRAME_NUDGE = 0.16;

/** Offsets up to this are written as "no offset" on a parsable URL. */
const MIN_START_OFFSET = 0.05;

/** The element's own time up to which it still counts as at the very beginning. */
const START_EPSILON = 0.04;

/** Shortest video worth nudging: anything shorter would land on its last frame. */
const MIN_NUDGE_DURATION = 0.45;

/** A seek never goes closer than this to the end, so the element does not end on the seek. */
const END_MARGIN = 0.05;

/**
 * The playback URL with the stream start offset `t` and a fresh cache buster `_`.
 * Keys already present keep their place; new keys go to the end.
 */
export function withStartOffset(url: string, t: number): string {
  const stamp = String(Date.now());
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    const joiner = url.includes('?') ? '&' : '?';
    return `${url}${joiner}t=${t.toFixed(3)}&_=${stamp}`;
  }
  if (t > MIN_START_OFFSET) parsed.searchParams.set('t', t.toFixed(3));
  else parsed.searchParams.delete('t');
  parsed.searchParams.set('_', stamp);
  return parsed.toString();
}

/** The part of a media element that end detection looks at. */
export interface EndSignal {
  ended: boolean;
}

/** Whether position `pos` of a video of `duration` seconds (0: unknown) counts as its end. */
export function isAtVideoEnd(el: EndSignal | null | undefined, duration: number, pos: number): boolean {
  if (!el) return false;
  if (el.ended) return true;
  if (duration > 0 && pos >= Math.max(0, duration - 0.4)) return true;
  return duration > 1 && pos >= 0.97 * duration;
}

/** A media duration as a usable number: 0 when unknown, infinite (live) or not a number. */
export function finiteDuration(value: number): number {
  return Number.isFinite(value) && value > 0 ? value : 0;
}

/**
 * Where the first-frame step moves a fresh direct element, or null to leave it where it is.
 */
export function firstFramePosition(duration: number, currentTime: number): number | null {
  const d = finiteDuration(duration);
  if (d < MIN_NUDGE_DURATION || currentTime > START_EPSILON) return null;
  return Math.min(FIRST_FRAME_NUDGE, 0.02 * d);
}

/** Whether a direct element has moved from the beginning (so a first start must rewind it). */
export function isPastStart(currentTime: number): boolean {
  return currentTime > START_EPSILON;
}

/** The time a seek to `t` goes to, given the best known duration (0: unknown). */
export function seekTarget(t: number, knownDuration: number): number {
  if (knownDuration > 0) return clamp(t, 0, Math.max(0, knownDuration - END_MARGIN));
  return Math.max(0, t);
}

/** A shown position: within the known duration, or at least 0 when none is known. */
export function clampPosition(t: number, knownDuration: number): number {
  if (knownDuration > 0) return clamp(t, 0, knownDuration);
  return Math.max(0, t);
}

/** The index of the first speed within 0.01 of `rate`, or null when none is. */
export function speedIndexForRate(rate: number): number | null {
  const index = PLAYBACK_SPEEDS.findIndex((speed) => Math.abs(speed - rate) <= 0.01);
  return index < 0 ? null : index;
}

/** The speed after the one at `index`, wrapping to the first. */
export function nextSpeedIndex(index: number): number {
  return (index + 1) % PLAYBACK_SPEEDS.length;
}
