import { cleanup, fireEvent, render } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { OverviewMap, type OverviewMapProps } from './OverviewMap';

afterEach(cleanup);

const base = (over: Partial<OverviewMapProps> = {}): OverviewMapProps => ({
  src: 'blob:x',
  naturalWidth: 4000,
  naturalHeight: 3000,
  scale: 1,
  offset: { x: 0, y: 0 },
  rotation: 0,
  viewportWidth: 1000,
  viewportHeight: 600,
  onOffsetChange: vi.fn(),
  ...over,
});

describe('OverviewMap', () => {
  it('draws nothing while the picture fits', () => {
    const { container } = render(<OverviewMap {...base({ scale: 0.25, viewportHeight: 749 })} />);
    expect(container.innerHTML).toBe('');
  });

  it('draws the body and the rectangle; a press on the centre gives offset 0, a drag follows', () => {
    const p = base();
    const { container } = render(<OverviewMap {...p} />);
    const body = container.querySelector<HTMLElement>('.overview-map-body')!;
    expect(container.querySelector('.overview-map')!.getAttribute('aria-label')).toBe('鸟瞰图');
    expect([body.style.width, body.style.height]).toEqual(['160px', '120px']);
    const rect = container.querySelector<HTMLElement>('.overview-map-rect')!;
    expect([rect.style.left, rect.style.top, rect.style.width, rect.style.height]).toEqual(['60px', '48px', '40px', '24px']);
    vi.spyOn(body, 'getBoundingClientRect').mockReturnValue({ left: 20, top: 500 } as DOMRect);
    body.hasPointerCapture = () => true;
    fireEvent.pointerDown(body, { clientX: 100, clientY: 560, pointerId: 3 });
    expect(p.onOffsetChange).toHaveBeenLastCalledWith({ x: 0, y: 0 });
    fireEvent.pointerMove(body, { clientX: 20, clientY: 500, pointerId: 3 });
    expect(p.onOffsetChange).toHaveBeenLastCalledWith({ x: 2000, y: 1500 });
  });

  it('a moving pointer without the capture does nothing', () => {
    const p = base();
    const { container } = render(<OverviewMap {...p} />);
    const body = container.querySelector<HTMLElement>('.overview-map-body')!;
    body.hasPointerCapture = () => false;
    fireEvent.pointerMove(body, { clientX: 10, clientY: 10, pointerId: 3 });
    expect(p.onOffsetChange).not.toHaveBeenCalled();
  });

  it('a quarter turn gives the turned shape with the picture laid out across and turned', () => {
    const { container } = render(<OverviewMap {...base({ rotation: 90 })} />);
    const body = container.querySelector<HTMLElement>('.overview-map-body')!;
    expect([body.style.width, body.style.height]).toEqual(['90px', '120px']);
    const img = body.querySelector('img')!;
    expect([img.style.width, img.style.height, img.style.transform]).toEqual(['120px', '90px', 'rotate(90deg)']);
  });
});
