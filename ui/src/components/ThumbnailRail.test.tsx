import { act, cleanup, fireEvent, render, waitFor } from '@testing-library/preact';
import { options } from 'preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MediaItem } from '../types';
import { ThumbnailRail } from './ThumbnailRail';

const many = (n: number): MediaItem[] => Array.from({ length: n }, (_, i) => ({ path: `dir/p${i}.png`, src: `blob:${i}` }));
const labels = (c: Element) => [...c.querySelectorAll('.thumb-item')].map((b) => b.getAttribute('aria-label'));
const sources = (c: Element) => [...c.querySelectorAll('.thumb-item img')].map((img) => img.getAttribute('src'));
const rowImage = (c: Element, label: string) => c.querySelector(`.thumb-item[aria-label="${label}"] img`)!;

let height = 800;
beforeEach(() => {
  height = 800;
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
    return this.classList.contains('thumb-rail-scroll') ? height : 0;
  });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('ThumbnailRail', () => {
  it('with no items shows the count 0 and "暂无"', () => {
    const { container } = render(<ThumbnailRail images={[]} activeIndex={0} onSelect={() => {}} />);
    expect(container.querySelector('.thumb-rail-head')!.textContent).toBe('0');
    expect(container.querySelector('.thumb-rail-empty')!.textContent).toBe('暂无');
    expect(container.querySelector('.thumb-rail')!.getAttribute('aria-label')).toBe('同目录缩略图');
  });

  it('draws only the window of 1000 rows, following the scroll once per frame', async () => {
    const { container } = render(<ThumbnailRail images={many(1000)} activeIndex={0} onSelect={() => {}} />);
    expect(container.querySelector<HTMLElement>('.thumb-rail-spacer')!.style.height).toBe('72000px');
    expect(labels(container)).toHaveLength(28);
    expect(labels(container)[0]).toBe('第 1 张：p0.png');
    const scroll = container.querySelector<HTMLElement>('.thumb-rail-scroll')!;
    scroll.scrollTop = 3000;
    fireEvent.scroll(scroll);
    scroll.scrollTop = 7200;
    fireEvent.scroll(scroll);
    await waitFor(() => expect(labels(container)[0]).toBe('第 93 张：p92.png'));
    expect(labels(container)).toHaveLength(28);
    expect(labels(container).at(-1)).toBe('第 120 张：p119.png');
    expect(container.querySelector<HTMLElement>('.thumb-rail-window')!.style.transform).toBe('translateY(6624px)');
  });

  it('a shorter list after scrolling to the bottom of a long one draws its own rows', async () => {
    const { container, rerender } = render(<ThumbnailRail images={many(60)} activeIndex={59} onSelect={() => {}} />);
    const scroll = container.querySelector<HTMLElement>('.thumb-rail-scroll')!;
    scroll.scrollTop = 60 * 72 - 800;
    fireEvent.scroll(scroll);
    await waitFor(() => expect(labels(container).at(-1)).toBe('第 60 张：p59.png'));
    // The scroll area has not clamped its position yet: the window still lies inside the list.
    rerender(<ThumbnailRail images={many(2)} activeIndex={0} onSelect={() => {}} />);
    expect(labels(container).at(-1)).toBe('第 2 张：p1.png');
    // Once it has, the window follows it.
    scroll.scrollTop = 0;
    rerender(<ThumbnailRail images={many(3)} activeIndex={0} onSelect={() => {}} />);
    expect(labels(container)).toEqual(['第 1 张：p0.png', '第 2 张：p1.png', '第 3 张：p2.png']);
  });

  it('renders again only the rows whose inputs changed', () => {
    const items = many(20);
    const onSelect = () => {};
    const { rerender } = render(<ThumbnailRail images={items} activeIndex={1} onSelect={onSelect} />);
    const rendered: string[] = [];
    const chained = options.diffed;
    options.diffed = (vnode) => {
      const props = vnode.props as { class?: unknown; title?: string };
      if (vnode.type === 'button' && typeof props.class === 'string' && props.class.startsWith('thumb-item')) rendered.push(props.title!);
      chained?.(vnode);
    };
    try {
      rerender(<ThumbnailRail images={items} activeIndex={1} onSelect={onSelect} />);
      expect(rendered).toEqual([]);
      rerender(<ThumbnailRail images={items} activeIndex={2} onSelect={onSelect} />);
      expect(rendered).toEqual(['p1.png', 'p2.png']);
    } finally {
      options.diffed = chained;
    }
  });

  it('uses the measured height of its scroll area', async () => {
    height = 300;
    const { container } = render(<ThumbnailRail images={many(1000)} activeIndex={0} onSelect={() => {}} />);
    await waitFor(() => expect(labels(container)).toHaveLength(21));
  });

  it('marks the current row, selects by click, and scrolls a far row into view', () => {
    const onSelect = vi.fn();
    const scrollTo = vi.fn();
    HTMLElement.prototype.scrollTo = scrollTo;
    const items = many(300);
    const { container, rerender } = render(<ThumbnailRail images={items} activeIndex={1} onSelect={onSelect} />);
    const active = container.querySelector('.thumb-item.active')!;
    expect(active.getAttribute('aria-current')).toBe('true');
    expect(active.getAttribute('title')).toBe('p1.png');
    expect(scrollTo).not.toHaveBeenCalled();
    fireEvent.click(container.querySelectorAll('.thumb-item')[3]);
    expect(onSelect).toHaveBeenCalledWith(3);
    rerender(<ThumbnailRail images={items} activeIndex={199} onSelect={onSelect} />);
    expect(scrollTo).toHaveBeenLastCalledWith({ top: 200 * 72 - 800, behavior: 'smooth' });
  });

  it('held rows wait for their pictures; once given, a picture stays when the rail is held again', async () => {
    const { container, rerender } = render(<ThumbnailRail images={many(2)} activeIndex={0} holdImages onSelect={() => {}} />);
    await act(async () => {});
    expect(sources(container)).toEqual([]);
    expect(container.querySelectorAll('.resolved-image-placeholder')).toHaveLength(2);
    rerender(<ThumbnailRail images={many(2)} activeIndex={0} holdImages={false} onSelect={() => {}} />);
    await waitFor(() => expect(sources(container)).toEqual(['blob:0', 'blob:1']));
    // A third row comes while the rail is held again: it alone waits.
    rerender(<ThumbnailRail images={many(3)} activeIndex={0} holdImages onSelect={() => {}} />);
    await act(async () => {});
    expect(sources(container)).toEqual(['blob:0', 'blob:1']);
    rerender(<ThumbnailRail images={many(3)} activeIndex={0} holdImages={false} onSelect={() => {}} />);
    await act(async () => {});
    expect(sources(container)).toEqual(['blob:0', 'blob:1']);
    // Two at a time: the third asks once one of the first two has loaded.
    fireEvent.load(rowImage(container, '第 1 张：p0.png'));
    await waitFor(() => expect(sources(container)).toEqual(['blob:0', 'blob:1', 'blob:2']));
  });

  it('gives the visible rows their pictures two at a time from the top; a loaded or failed one passes its turn on', async () => {
    height = 216;
    const { container } = render(<ThumbnailRail images={many(60)} activeIndex={0} onSelect={() => {}} />);
    await waitFor(() => expect(labels(container)).toHaveLength(19));
    await waitFor(() => expect(sources(container)).toEqual(['blob:0', 'blob:1']));
    fireEvent.error(rowImage(container, '第 2 张：p1.png'));
    await waitFor(() => expect(sources(container)).toEqual(['blob:0', 'blob:2']));
    fireEvent.load(rowImage(container, '第 1 张：p0.png'));
    fireEvent.load(rowImage(container, '第 3 张：p2.png'));
    // The rows drawn below the visible part wait until they are scrolled into view.
    await act(async () => {});
    expect(sources(container)).toEqual(['blob:0', 'blob:2']);
    const scroll = container.querySelector<HTMLElement>('.thumb-rail-scroll')!;
    scroll.scrollTop = 216;
    fireEvent.scroll(scroll);
    await waitFor(() => expect(sources(container)).toEqual(['blob:0', 'blob:2', 'blob:3', 'blob:4']));
  });

  it('a row that leaves the window and comes back asks for its picture again', async () => {
    height = 216;
    const { container } = render(<ThumbnailRail images={many(60)} activeIndex={0} onSelect={() => {}} />);
    await waitFor(() => expect(sources(container)).toEqual(['blob:0', 'blob:1']));
    fireEvent.load(rowImage(container, '第 1 张：p0.png'));
    fireEvent.load(rowImage(container, '第 2 张：p1.png'));
    await waitFor(() => expect(sources(container)).toEqual(['blob:0', 'blob:1', 'blob:2']));
    const scroll = container.querySelector<HTMLElement>('.thumb-rail-scroll')!;
    scroll.scrollTop = 40 * 72;
    fireEvent.scroll(scroll);
    await waitFor(() => expect(sources(container)).toEqual(['blob:40', 'blob:41']));
    scroll.scrollTop = 0;
    fireEvent.scroll(scroll);
    await waitFor(() => expect(sources(container)).toEqual(['blob:0', 'blob:1']));
  });

  it('a video row shows the badge and never asks for a picture', async () => {
    const items = [{ path: 'clip.mp4', src: 'blob:v' }, { path: 'a.png', src: 'blob:a' }];
    const { container } = render(<ThumbnailRail images={items} activeIndex={0} onSelect={() => {}} />);
    const [video, picture] = container.querySelectorAll('.thumb-item');
    expect(video.querySelector('.resolved-image-placeholder.thumb-video-poster .thumb-video-badge svg')).not.toBeNull();
    expect(video.querySelector('img')).toBeNull();
    await act(async () => {});
    expect(picture.querySelector('img')!.getAttribute('src')).toBe('blob:a');
    expect(picture.querySelector('img')!.getAttribute('loading')).toBe('lazy');
  });
});
