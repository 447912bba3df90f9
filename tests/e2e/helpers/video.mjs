// Short videos made by FFmpeg at test time, and what the program's player shows of them.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { access, mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { inPage } from '../harness.mjs';

const run = promisify(execFile);

export const FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf';

/** The playback URL of the loopback server: one of its five ports, path /stream, a generation. */
export const PLAYBACK_URL = /^http:\/\/127\.0\.0\.1:4782[1-5]\/stream\?v=\d+/;

/**
 * Writes a test picture of the given length with a tone under it. `codec` is FFmpeg's
 * encoding arguments, `audioCodec` the tone's encoder; `filter` an optional filter chain laid
 * over the picture.
 */
export async function makeVideo(file, { seconds, size = '320x180', rate = 25, codec, audio = true, audioCodec = 'aac', filter }) {
  const inputs = ['-f', 'lavfi', '-i', `testsrc2=size=${size}:rate=${rate}:duration=${seconds}`];
  if (audio) inputs.push('-f', 'lavfi', '-i', `sine=frequency=440:duration=${seconds}`);
  const args = ['-v', 'error', '-y', ...inputs, ...(filter ? ['-vf', filter] : []), ...codec];
  if (audio) args.push('-c:a', audioCodec, '-b:a', '32k');
  await run('ffmpeg', [...args, file]);
}

export const H264 = ['-c:v', 'libx264', '-preset', 'ultrafast', '-crf', '30', '-pix_fmt', 'yuv420p'];
export const HEVC = ['-c:v', 'libx265', '-preset', 'ultrafast', '-crf', '30', '-pix_fmt', 'yuv420p',
  '-x265-params', 'log-level=error', '-tag:v', 'hvc1'];

/** The player's video element and controls as the page shows them now. */
export async function playerState(driver) {
  const { value, error } = await inPage(driver, () => {
    const v = document.querySelector('.viewer-video-wrap video');
    const text = (selector) => document.querySelector(selector)?.textContent ?? null;
    return {
      video: v && {
        src: v.getAttribute('src'),
        time: v.currentTime,
        paused: v.paused,
        ended: v.ended,
        readyState: v.readyState,
        width: v.videoWidth,
        error: v.error && v.error.code,
        tag: v.dataset.testTag ?? null,
      },
      videos: document.querySelectorAll('video').length,
      clock: text('.video-time'),
      hint: text('.video-transcode-hint'),
      overlay: !!document.querySelector('.video-play-overlay'),
      loading: text('.loading'),
      file: text('.status-file'),
    };
  });
  if (error) throw new Error(error);
  return value;
}

/** Marks the current video element, so that a later look can tell whether it was replaced. */
export async function tagVideo(driver, tag) {
  await inPage(driver, (t) => {
    document.querySelector('.viewer-video-wrap video').dataset.testTag = t;
  }, tag);
}

/**
 * An FFmpeg in a folder of its own for the program's PATH: it notes every run (process id and
 * arguments) and hands over to the real one. Streams are read at their own pace (-re), as a
 * long film would be, so that a stream's FFmpeg is still running when the page drops it.
 */
export async function loggingFfmpeg(dir) {
  const real = (await run('sh', ['-c', 'command -v ffmpeg'])).stdout.trim();
  const log = path.join(dir, 'ffmpeg-runs.log');
  const bin = path.join(dir, 'bin');
  await mkdir(bin, { recursive: true });
  await writeFile(
    path.join(bin, 'ffmpeg'),
    `#!/bin/sh\nprintf '%s\\n' "$$" "$@" "" >> '${log}'\n` +
      `case "$*" in *pipe:1) exec '${real}' -re "$@" ;; esac\nexec '${real}' "$@"\n`,
    { mode: 0o755 },
  );
  await writeFile(log, '');
  return {
    env: { PATH: `${bin}:${process.env.PATH}` },
    /** Every run so far, oldest first: {pid, args}. */
    async runs() {
      const blocks = (await readFile(log, 'utf8')).split('\n\n').filter(Boolean);
      return blocks.map((block) => {
        const [pid, ...args] = block.split('\n');
        return { pid: Number(pid), args };
      });
    },
    /** The stream runs (FFmpeg writing to the server's pipe), oldest first. */
    async streams() {
      return (await this.runs()).filter((r) => r.args.at(-1) === 'pipe:1');
    },
  };
}

/** True while a process of that id exists (a zombie that nobody reaped counts too). */
export const exists = (pid) => access(`/proc/${pid}`).then(() => true, () => false);
