// The few user settings kept across runs, and the record of the update flow.
import type { UpdateInfo } from './desktop-api';

export interface ViewerSettings {
  lockZoom: boolean;
  showThumbnails: boolean;
  showOverview: boolean;
  crispDisplay: boolean;
  /** Keys read from storage that are not settings ride along and are written back. */
  [other: string]: unknown;
}

export const DEFAULT_SETTINGS: Readonly<ViewerSettings> = Object.freeze({
  lockZoom: false,
  showThumbnails: false,
  showOverview: true,
  crispDisplay: true,
});

/** The program's version, the same as the shell's. */
export const APP_VERSION = '0.2.2';

export const SETTINGS_KEY = 'tolvia.settings.v1';

export function loadSettings(): ViewerSettings {
  const settings: ViewerSettings = { ...DEFAULT_SETTINGS };
  try {
    const text = localStorage.getItem(SETTINGS_KEY);
    if (!text) return settings;
    const stored: unknown = JSON.parse(text);
    if (stored && typeof stored === 'object' && !Array.isArray(stored)) {
      // Own data properties only, so a stored "__proto__" key is carried as a key, never as a prototype.
      for (const [key, value] of Object.entries(stored)) {
        Object.defineProperty(settings, key, { value, enumerable: true, writable: true, configurable: true });
      }
    }
    return settings;
  } catch {
    return { ...DEFAULT_SETTINGS };
  }
}

export function saveSettings(settings: ViewerSettings): void {
  try {
    localStorage.setItem(SETTINGS_KEY, JSON.stringify(settings));
  } catch {
    // Storage full or unavailable: the settings stay in force for this run only.
  }
}

export type UpdateState =
  | { kind: 'idle' }
  | { kind: 'checking' }
  | { kind: 'available'; version: string; update: UpdateInfo }
  | { kind: 'upToDate' }
  | { kind: 'error'; message: string }
  | { kind: 'downloading'; version: string; progress: number };
