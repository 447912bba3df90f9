import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { printImage } from './print';
import { enableFrames, printFrame } from './testing/fakeFrame';

const alerts = vi.fn();

beforeAll(enableFrames);

beforeEach(() => {
  vi.useFakeTimers();
  vi.stubGlobal('alert', alerts);
  alerts.mockClear();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  document.body.innerHTML = '';
});

const frames = () => document.querySelectorAll('iframe');

describe('printImage', () => {
  it('puts the picture alone in a hidden frame under the given title', () => {
    printImage('asset://localhost/%2Fpics%2Fa.png', 'a.png');
    const { frame, document: doc, picture, print } = printFrame();
    expect(frame.getAttribute('aria-hidden')).toBe('true');
    expect(frame.style.cssText.replace(/\s/g, '')).toBe(
      'position:fixed;right:0px;bottom:0px;width:0px;height:0px;border:0px;opacity:0;pointer-events:none;',
    );
    expect(doc.title).toBe('a.png');
    expect(doc.head.querySelector('style')!.textContent).toContain('@page{margin:10mm}');
    expect(doc.body.children).toHaveLength(1);
    expect([picture.alt, picture.getAttribute('src')]).toEqual(['a.png', 'asset://localhost/%2Fpics%2Fa.png']);
    expect(print).not.toHaveBeenCalled();
  });

  it.each([
    ['prints', () => {}],
    ['fails to print', () => {
      throw new Error('no printer');
    }],
  ])('once loaded, focuses the frame and prints; the frame goes 1000 ms after, even when it %s', (_, failing) => {
    printImage('asset://localhost/%2Fpics%2Fb.png');
    const { document: doc, picture, focus, print } = printFrame();
    print.mockImplementation(failing);
    expect(doc.title).toBe('Tolvia打印');
    picture.dispatchEvent(new Event('load'));
    expect(focus).toHaveBeenCalled();
    expect(print).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(999);
    expect(frames()).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(frames()).toHaveLength(0);
    expect(alerts).not.toHaveBeenCalled();
  });

  it('a picture that cannot load is reported and leaves no frame behind after a second', () => {
    printImage('asset://localhost/gone.png', 'gone.png');
    const { picture, print } = printFrame();
    picture.dispatchEvent(new Event('error'));
    expect(alerts).toHaveBeenCalledWith('无法加载图片进行打印');
    expect(print).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1000);
    expect(frames()).toHaveLength(0);
  });

  it('a frame without a document is removed at once and reported; no source does nothing', () => {
    vi.spyOn(HTMLIFrameElement.prototype, 'contentDocument', 'get').mockReturnValue(null);
    printImage('data:image/png;base64,AAAA');
    expect(frames()).toHaveLength(0);
    expect(alerts).toHaveBeenCalledWith('无法创建打印视图');
    alerts.mockClear();
    printImage('');
    expect(frames()).toHaveLength(0);
    expect(alerts).not.toHaveBeenCalled();
  });
});
