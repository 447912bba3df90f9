import { describe, expect, it } from 'vitest';
import { keyAction, type KeyContext } from './keys';

const picture: KeyContext = { isVideo: false, editMode: false, settingsOpen: false, videoDuration: 42 };
const video: KeyContext = { ...picture, isVideo: true };
const press = (key: string, mods: Partial<{ shiftKey: boolean; ctrlKey: boolean; metaKey: boolean }> = {}, target: EventTarget | null = null) => ({
  key,
  shiftKey: false,
  ctrlKey: false,
  metaKey: false,
  target,
  ...mods,
});

describe('key table', () => {
  it.each([
    [' ', {}, picture, null],
    [' ', {}, video, { run: 'togglePause' }],
    ['ArrowLeft', {}, picture, { run: 'navigate', arg: -1 }],
    ['ArrowLeft', {}, video, { run: 'seekBy', arg: -10 }],
    ['ArrowLeft', { shiftKey: true }, video, { run: 'navigate', arg: -1 }],
    ['ArrowRight', {}, picture, { run: 'navigate', arg: 1 }],
    ['ArrowRight', {}, video, { run: 'seekBy', arg: 10 }],
    ['ArrowRight', { shiftKey: true }, video, { run: 'navigate', arg: 1 }],
    ['Home', {}, video, { run: 'seekTo', arg: 0 }],
    ['Home', {}, picture, null],
    ['End', {}, video, { run: 'seekTo', arg: 42 }],
    ['+', {}, picture, { run: 'zoomBy', arg: 1.1 }],
    ['=', {}, picture, { run: 'zoomBy', arg: 1.1 }],
    ['+', {}, video, null],
    ['-', {}, picture, { run: 'zoomBy', arg: 0.9 }],
    ['_', {}, picture, { run: 'zoomBy', arg: 0.9 }],
    ['0', {}, picture, { run: 'fitToWindow' }],
    ['1', {}, picture, { run: 'actualSize' }],
    ['1', {}, video, null],
    ['r', {}, picture, { run: 'rotateBy', arg: 1 }],
    ['R', { shiftKey: true }, picture, { run: 'rotateBy', arg: -1 }],
    ['r', {}, video, null],
    ['h', {}, video, { run: 'toggleMirror' }],
    ['H', {}, picture, null],
    ['f', {}, picture, { run: 'toggleFullscreen' }],
    ['f', { ctrlKey: true }, video, { run: 'toggleFullscreen' }],
    ['T', {}, video, { run: 'togglePin' }],
    ['p', {}, picture, null],
    ['p', { ctrlKey: true }, picture, { run: 'printCurrent' }],
    ['P', { metaKey: true }, video, { run: 'printCurrent' }],
    [',', {}, picture, { run: 'toggleSettings' }],
    ['o', {}, picture, null],
    ['O', { ctrlKey: true }, picture, { run: 'openFileDialog' }],
    ['Escape', {}, picture, { run: 'exitFullscreen' }],
    ['Escape', {}, { ...picture, settingsOpen: true }, { run: 'closeSettings' }],
    ['x', {}, picture, null],
  ])('%s %o', (key, mods, ctx, want) => {
    expect(keyAction(press(key, mods), ctx)).toEqual(want);
  });

  it('leaves typing and edit mode alone', () => {
    const input = document.createElement('input');
    const area = document.createElement('textarea');
    const select = document.createElement('select');
    const editable = document.createElement('div');
    editable.contentEditable = 'true';
    document.body.append(editable);
    for (const target of [input, area, select]) expect(keyAction(press('ArrowRight', {}, target), picture)).toBeNull();
    expect(editable.isContentEditable).toBe(true);
    expect(keyAction(press('f', {}, editable), picture)).toBeNull();
    expect(keyAction(press('Escape'), { ...picture, editMode: true })).toBeNull();
    expect(keyAction(press('ArrowRight', {}, document.body), picture)).toEqual({ run: 'navigate', arg: 1 });
  });
});
