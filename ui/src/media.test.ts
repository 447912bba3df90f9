import { describe, expect, it } from 'vitest';
import {
  IMAGE_EXTENSIONS,
  MEDIA_OPEN_FILTERS,
  VIDEO_EXTENSIONS,
  WEB_ACCEPT_LIST,
  baseName,
  fileExtension,
  formatClock,
  isImagePath,
  isMediaPath,
  isVideoPath,
  needsNativeDecode,
} from './media';

describe('media tables', () => {
  it('hold the fixed counts and order', () => {
    expect(IMAGE_EXTENSIONS).toHaveLength(14);
    expect(VIDEO_EXTENSIONS).toHaveLength(48);
    expect(VIDEO_EXTENSIONS[3]).toBe('qt');
    expect(MEDIA_OPEN_FILTERS.map((f) => f.name)).toEqual([
      '媒体文件', '视频文件', '图片文件', 'JPEG', 'PNG', 'GIF / WebP / BMP', 'TIFF / HEIC', '所有文件',
    ]);
    expect(MEDIA_OPEN_FILTERS[0].extensions).toHaveLength(62);
    expect(MEDIA_OPEN_FILTERS[7].extensions).toEqual(['*']);
  });

  it('accept list: two wildcards, the 14 image and 28 of the video extensions', () => {
    const parts = WEB_ACCEPT_LIST.split(',');
    expect(parts.slice(0, 2)).toEqual(['image/*', 'video/*']);
    const exts = parts.slice(2).map((p) => p.slice(1));
    expect(exts).toHaveLength(42);
    expect(exts.slice(0, 14)).toEqual([...IMAGE_EXTENSIONS]);
    expect(exts.slice(14).every((e) => (VIDEO_EXTENSIONS as readonly string[]).includes(e))).toBe(true);
  });
});

describe('path functions', () => {
  it.each([
    ['IMG_01.JPG', 'jpg', true, false],
    ['README', 'readme', false, false],
    ['name.', '', false, false],
    ['/a.b/clip.MKV', 'mkv', false, true],
    ['movie.qt', 'qt', false, true],
    ['x.tar.gz', 'gz', false, false],
  ])('%s → extension %s', (path, ext, image, video) => {
    expect(fileExtension(path)).toBe(ext);
    expect(isImagePath(path)).toBe(image);
    expect(isVideoPath(path)).toBe(video);
    expect(isMediaPath(path)).toBe(image || video);
  });

  it.each([
    ['a.tif', true], ['b.TIFF', true], ['c.heic', true], ['d.HeIf', true], ['e.png', false],
  ])('native decode of %s: %s', (path, yes) => expect(needsNativeDecode(path)).toBe(yes));

  it.each([
    ['C:\\Users\\me\\Pictures\\cat.jpg', 'cat.jpg'],
    ['/home/me/dog.png', 'dog.png'],
    ['plain.gif', 'plain.gif'],
    ['/home/me/folder/', '/home/me/folder/'],
    ['dir\\', 'dir\\'],
  ])('baseName(%s) = %s', (path, name) => expect(baseName(path)).toBe(name));

  it.each([
    [NaN, '--:--'], [Infinity, '--:--'], [-1, '--:--'], [0, '0:00'], [59.9, '0:59'], [65, '1:05'],
    [3600, '1:00:00'], [3725, '1:02:05'], [600, '10:00'],
  ])('formatClock(%s) = %s', (s, text) => expect(formatClock(s)).toBe(text));
});
