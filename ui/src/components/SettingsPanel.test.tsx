import { cleanup, fireEvent, render } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_SETTINGS, type ViewerSettings } from '../settings';
import { installFakeShell, removeFakeShell } from '../testing/fakeShell';
import { SettingsPanel, SettingsRow, type SettingsPanelProps } from './SettingsPanel';

afterEach(() => {
  cleanup();
  removeFakeShell();
});

function panel(props: Partial<SettingsPanelProps> = {}) {
  const all: SettingsPanelProps = {
    open: true,
    settings: { ...DEFAULT_SETTINGS },
    onChange: vi.fn(),
    onClose: vi.fn(),
    appVersion: '0.2.2',
    updateChecking: false,
    onCheckUpdate: vi.fn(),
    ...props,
  };
  return { ...render(<SettingsPanel {...all} />), props: all };
}

const rows = (c: Element) => [...c.querySelectorAll<HTMLElement>('.settings-row')];

describe('SettingsPanel', () => {
  it('shows nothing while closed', () => {
    const { container } = panel({ open: false });
    expect(container.innerHTML).toBe('');
  });

  it('lists the four switches in order, each showing its setting', () => {
    const { container } = panel({ settings: { ...DEFAULT_SETTINGS, showThumbnails: true } });
    expect(container.querySelector('.settings-panel')!.getAttribute('role')).toBe('dialog');
    expect(container.querySelector('.settings-panel')!.getAttribute('aria-label')).toBe('设置');
    expect(rows(container).map((r) => [r.querySelector('.settings-row-title')!.textContent, r.querySelector('.settings-row-desc')!.textContent])).toEqual([
      ['锁定缩放比例', '翻页时，保持查看图片比例'],
      ['缩略图', '小图显示当前目录下的图片'],
      ['鸟瞰图', '看大图时快速定位图片查看区域'],
      ['锐利显示', '原尺寸/整数倍缩放时像素对齐，减少发虚'],
    ]);
    const switches = [...container.querySelectorAll('[role="switch"]')];
    expect(switches.map((s) => [s.getAttribute('aria-label'), s.getAttribute('aria-checked'), s.classList.contains('on')])).toEqual([
      ['锁定缩放比例', 'false', false],
      ['缩略图', 'true', true],
      ['鸟瞰图', 'true', true],
      ['锐利显示', 'true', true],
    ]);
  });

  it('a toggle negates only its own key and carries unknown stored keys along', () => {
    const settings = { ...DEFAULT_SETTINGS, extra: 'kept' } as ViewerSettings;
    const { container, props } = panel({ settings });
    fireEvent.click(rows(container)[3]);
    expect(props.onChange).toHaveBeenLastCalledWith({ ...settings, crispDisplay: false });
    fireEvent.click(rows(container)[0]);
    expect(props.onChange).toHaveBeenLastCalledWith({ ...settings, lockZoom: true });
    expect(settings.lockZoom).toBe(false);
  });

  it('the backdrop closes it; clicks inside the card stay inside', () => {
    const outside = vi.fn();
    const { container, props } = panel();
    container.addEventListener('click', outside);
    fireEvent.click(rows(container)[1]);
    fireEvent.click(container.querySelector('.settings-update-btn')!);
    expect(outside).not.toHaveBeenCalled();
    expect(props.onClose).not.toHaveBeenCalled();
    fireEvent.click(container.querySelector('.settings-backdrop')!);
    expect(props.onClose).toHaveBeenCalledTimes(1);
  });

  it.each([
    [false, undefined, '检查更新'],
    [true, undefined, '检查中…'],
    [false, '已是最新版本', '检查更新'],
  ])('update row while checking=%s with message %s', (checking, message, label) => {
    const { container, props } = panel({ updateChecking: checking, updateMessage: message });
    expect(container.querySelector('.settings-update-line')!.textContent).toBe('软件更新当前版本 v0.2.2');
    expect(container.querySelector('.settings-update-msg')?.textContent).toBe(message);
    const button = container.querySelector<HTMLButtonElement>('.settings-update-btn')!;
    expect([button.textContent, button.disabled]).toEqual([label, checking]);
    fireEvent.click(button);
    expect(props.onCheckUpdate).toHaveBeenCalledTimes(checking ? 0 : 1);
  });

  it('the credit link leaves the window: by the opener on the desktop, by its own tab in the web preview', async () => {
    const { container } = panel();
    const link = container.querySelector<HTMLAnchorElement>('.settings-credit a')!;
    expect([link.textContent, link.target, link.rel]).toEqual(['tolvia.app', '_blank', 'noreferrer']);
    // Seen after the panel's own handler; the test then keeps the browser from leaving.
    let leftToBrowser = false;
    link.addEventListener('click', (e) => {
      leftToBrowser = !e.defaultPrevented;
      e.preventDefault();
    });
    fireEvent.click(link);
    expect(leftToBrowser).toBe(true);

    cleanup();
    const fake = installFakeShell();
    vi.resetModules();
    const { SettingsPanel: DesktopPanel } = await import('./SettingsPanel');
    const desktop = render(<DesktopPanel {...panel({ open: false }).props} open />);
    expect(fireEvent.click(desktop.container.querySelector('.settings-credit a')!)).toBe(false);
    expect(fake.shell.opener.openUrl).toHaveBeenCalledWith('https://tolvia.app/');
  });
});

describe('SettingsRow', () => {
  it('is one focusable button that toggles on click, Enter and Space, stopping their default', () => {
    const onToggle = vi.fn();
    const { container } = render(<SettingsRow title="缩略图" description="d" checked={false} onToggle={onToggle} />);
    const row = container.querySelector<HTMLElement>('.settings-row')!;
    expect([row.getAttribute('role'), row.tabIndex]).toEqual(['button', 0]);
    fireEvent.click(row);
    expect(fireEvent.keyDown(row, { key: 'Enter' })).toBe(false);
    expect(fireEvent.keyDown(row, { key: ' ' })).toBe(false);
    expect(fireEvent.keyDown(row, { key: 'a' })).toBe(true);
    expect(onToggle).toHaveBeenCalledTimes(3);
    expect(container.querySelector('.settings-switch .settings-switch-thumb')).not.toBeNull();
  });
});
