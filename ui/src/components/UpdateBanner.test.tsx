import { cleanup, fireEvent, render } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { UpdateBanner } from './UpdateBanner';

afterEach(cleanup);

describe('UpdateBanner', () => {
  it('offers the release: "立即更新" installs, "稍后" puts it off', () => {
    const onUpdate = vi.fn();
    const onDismiss = vi.fn();
    const { container } = render(<UpdateBanner version="0.3.0" onUpdate={onUpdate} onDismiss={onDismiss} />);
    expect(container.querySelector('.update-banner')!.getAttribute('role')).toBe('status');
    expect(container.querySelector('.update-banner-text')!.textContent).toBe('发现新版本 v0.3.0');
    const buttons = [...container.querySelectorAll<HTMLButtonElement>('.update-banner-btn')];
    expect(buttons.map((b) => [b.className, b.textContent, b.disabled])).toEqual([
      ['update-banner-btn', '立即更新', false],
      ['update-banner-btn ghost', '稍后', false],
    ]);
    fireEvent.click(buttons[0]);
    fireEvent.click(buttons[1]);
    expect([onUpdate.mock.calls.length, onDismiss.mock.calls.length]).toEqual([1, 1]);
  });

  it.each([
    [undefined, '正在更新到 v0.3.0… 0%'],
    [0.456, '正在更新到 v0.3.0… 46%'],
    [1, '正在更新到 v0.3.0… 100%'],
  ])('while busy with progress %s reads "%s" and cannot be put off', (progress, text) => {
    const onDismiss = vi.fn();
    const { container } = render(<UpdateBanner version="0.3.0" busy progress={progress} onUpdate={() => {}} onDismiss={onDismiss} />);
    expect(container.querySelector('.update-banner-text')!.textContent).toBe(text);
    const buttons = [...container.querySelectorAll<HTMLButtonElement>('.update-banner-btn')];
    expect(buttons.map((b) => [b.textContent, b.disabled])).toEqual([['稍后', true]]);
    fireEvent.click(buttons[0]);
    expect(onDismiss).not.toHaveBeenCalled();
  });
});
