import { describe, expect, it } from 'vitest';
import { cropArea, editFileName, extensionForMime, filterPixels, formatBytes, newTextLayerId, type ColorFilterId } from './editCanvas';
import { baseName } from './media';

describe('cropArea on a 300 × 200 picture', () => {
  it.each([
    ['inside, fractions floored', [10.7, 20.2, 50.9, 30.5], { x: 10, y: 20, w: 50, h: 30 }],
    ['dragged from x = 100 past the left edge to -50: moved inside, width kept', [-50, 10, 150, 40], { x: 0, y: 10, w: 150, h: 40 }],
    ['a width larger than the picture is capped', [-50, 0, 900, 10], { x: 0, y: 0, w: 300, h: 10 }],
    ['hanging over the right and bottom edges: cut there', [250, 180, 100, 100], { x: 250, y: 180, w: 50, h: 20 }],
    ['below one pixel, or wholly outside: one pixel', [10, 10, 0.4, 0], { x: 10, y: 10, w: 1, h: 1 }],
    ['starting beyond the right edge', [400, 0, 10, 10], { x: 400, y: 0, w: 1, h: 10 }],
  ])('%s', (_, [x, y, w, h], area) => {
    expect(cropArea(300, 200, x, y, w, h)).toEqual(area);
  });
});

describe('filterPixels', () => {
  const run = (id: ColorFilterId, ...rgba: number[]) => {
    const data = new Uint8ClampedArray(rgba);
    filterPixels(data, id);
    return [...data];
  };

  it.each<[ColorFilterId, number[], number[]]>([
    ['none', [10, 20, 30, 40], [10, 20, 30, 40]],
    ['gray', [255, 0, 0, 255], [76, 76, 76, 255]],
    ['gray', [10, 200, 30, 7], [124, 124, 124, 7]],
    ['sepia', [255, 0, 0, 255], [100, 89, 69, 255]],
    // Each channel comes from the values before the change; white caps at 255.
    ['sepia', [255, 255, 255, 128], [255, 255, 239, 128]],
    ['cool', [100, 50, 240, 255], [92, 50, 255, 255]],
    ['warm', [240, 50, 100, 255], [255, 50, 90, 255]],
    // 0.9 × 5 = 4.5 and 0.9 × 15 = 13.5: halves go to the even neighbour.
    ['warm', [0, 0, 5, 255, 0, 0, 15, 255], [0, 0, 4, 255, 0, 0, 14, 255]],
    ['contrast', [0, 128, 255, 0], [0, 128, 255, 0]],
    ['contrast', [100, 140, 200, 9], [90, 144, 225, 9]],
  ])('%s of %j gives %j', (id, input, output) => {
    expect(run(id, ...input)).toEqual(output);
  });
});

describe('size and name texts', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1048575, '1024.0 KB'],
    [1048576, '1.00 MB'],
    [5767168, '5.50 MB'],
  ])('formatBytes(%i) is %s', (n, text) => {
    expect(formatBytes(n)).toBe(text);
  });

  it('extensionForMime: jpg, webp, and png for anything else', () => {
    expect(['image/jpeg', 'image/webp', 'image/png', 'image/gif', ''].map(extensionForMime)).toEqual(['jpg', 'webp', 'png', 'png', 'png']);
  });

  it.each([
    ['D:\\photos\\cat.heic', 'image/png', 'cat-edit.png'],
    ['/pics/a.b.jpg', 'image/jpeg', 'a.b-edit.jpg'],
    ['/pics/.png', 'image/png', 'tolvia-edit-edit.png'],
    ['/pics/README', 'image/webp', 'README-edit.webp'],
  ])('the save name of %s as %s is %s', (path, mime, name) => {
    expect(editFileName(baseName(path), mime)).toBe(name);
  });

  it('layer ids: "t-", the time, "-" and up to five base-36 characters, each new', () => {
    const before = Date.now();
    const ids = Array.from({ length: 50 }, newTextLayerId);
    for (const id of ids) {
      const m = /^t-(\d+)-([0-9a-z]{1,5})$/.exec(id);
      expect(m).not.toBeNull();
      expect(Number(m![1])).toBeGreaterThanOrEqual(before);
    }
    expect(new Set(ids).size).toBe(50);
  });
});
