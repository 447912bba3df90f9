import { beforeEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_SETTINGS, SETTINGS_KEY, loadSettings, saveSettings } from './settings';

const defaults = { lockZoom: false, showThumbnails: false, showOverview: true, crispDisplay: true };

describe('settings', () => {
  beforeEach(() => {
    localStorage.clear();
    vi.restoreAllMocks();
  });

  it.each([
    ['nothing stored', null, defaults],
    ['an empty text', '', defaults],
    ['only showThumbnails', '{"showThumbnails":true}', { ...defaults, showThumbnails: true }],
    ['unknown keys carried along', '{"lockZoom":true,"future":[1,2]}', { ...defaults, lockZoom: true, future: [1, 2] }],
    ['values as stored, unchecked', '{"crispDisplay":"no"}', { ...defaults, crispDisplay: 'no' }],
    ['not JSON', '{oops', defaults],
    ['a JSON array', '[true]', defaults],
    ['a JSON number', '7', defaults],
    ['JSON null', 'null', defaults],
  ])('%s', (_name, stored, want) => {
    if (stored !== null) localStorage.setItem(SETTINGS_KEY, stored);
    expect(loadSettings()).toEqual(want);
  });

  it('gives a fresh copy every time', () => {
    const a = loadSettings();
    a.lockZoom = true;
    expect(loadSettings().lockZoom).toBe(false);
    expect(DEFAULT_SETTINGS.lockZoom).toBe(false);
  });

  it('a stored "__proto__" key stays a plain key', () => {
    localStorage.setItem(SETTINGS_KEY, '{"__proto__":{"lockZoom":true},"showOverview":false}');
    const s = loadSettings();
    expect(Object.getPrototypeOf(s)).toBe(Object.prototype);
    expect(s.lockZoom).toBe(false);
    expect(s.showOverview).toBe(false);
  });

  it('writes compact JSON with the carried keys, and the text reads back the same', () => {
    localStorage.setItem(SETTINGS_KEY, '{"extra":1}');
    const s = loadSettings();
    saveSettings({ ...s, showThumbnails: true });
    expect(localStorage.getItem(SETTINGS_KEY)).toBe(
      '{"lockZoom":false,"showThumbnails":true,"showOverview":true,"crispDisplay":true,"extra":1}',
    );
    expect(loadSettings()).toEqual({ ...defaults, showThumbnails: true, extra: 1 });
  });

  it('unreadable or unwritable storage is silent', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('full');
    });
    expect(loadSettings()).toEqual(defaults);
    expect(() => saveSettings({ ...defaults })).not.toThrow();
  });
});
