// A stand-in desktop shell for tests: commands answer from per-test handlers, events are emitted by hand.
import { vi } from 'vitest';
import type { TolviaShell, UpdateInfo, UpdateProgressEvent } from '../desktop-api';

type Handler = (args: Record<string, unknown>) => unknown;

export interface Deferred<T> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (reason: unknown) => void;
}

export function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

export function installFakeShell() {
  const calls: { command: string; args: Record<string, unknown> }[] = [];
  const handlers: Record<string, Handler> = {};
  const listeners: Record<string, ((payload: unknown) => void)[]> = {};
  const state = { title: 'Tolvia', fullscreen: false, onTop: true, maximized: false };
  const shell = {
    invoke: (command: string, args: Record<string, unknown> = {}) => {
      calls.push({ command, args });
      const handler = handlers[command];
      if (!handler) return Promise.reject(`Command ${command} not found`);
      try {
        return Promise.resolve(handler(args));
      } catch (e) {
        return Promise.reject(e);
      }
    },
    convertFileSrc: (path: string) => `asset://localhost/${encodeURIComponent(path)}`,
    listen: (event: string, handler: (payload: unknown) => void) => {
      (listeners[event] ??= []).push(handler);
      return Promise.resolve(() => {
        listeners[event] = listeners[event].filter((h) => h !== handler);
      });
    },
    window: {
      setTitle: vi.fn(async (t: string) => void (state.title = t)),
      setAlwaysOnTop: vi.fn(async (on: boolean) => void (state.onTop = on)),
      isAlwaysOnTop: vi.fn(async () => state.onTop),
      setFullscreen: vi.fn(async (on: boolean) => void (state.fullscreen = on)),
      isFullscreen: vi.fn(async () => state.fullscreen),
      toggleMaximize: vi.fn(async () => void (state.maximized = !state.maximized)),
      isMaximized: vi.fn(async () => state.maximized),
      startDragging: vi.fn(async () => {}),
    },
    dialog: { open: vi.fn(async () => null as string | null), save: vi.fn(async () => null as string | null) },
    fs: { writeFile: vi.fn(async () => {}) },
    opener: { openUrl: vi.fn(async () => {}) },
    process: { relaunch: vi.fn(async () => {}) },
    updater: {
      check: vi.fn(async (): Promise<UpdateInfo | null> => null),
      downloadAndInstall: vi.fn(async (_rid: number, _onEvent: (e: UpdateProgressEvent) => void) => {}),
    },
  };
  window.__TOLVIA_DESKTOP__ = true;
  window.__TOLVIA__ = shell as unknown as TolviaShell;
  return {
    shell,
    calls,
    handlers,
    state,
    listenerCount: (event: string) => listeners[event]?.length ?? 0,
    emit: (event: string, payload: unknown) => listeners[event]?.forEach((h) => h(payload)),
    commandCalls: (command: string) => calls.filter((c) => c.command === command).map((c) => c.args),
  };
}

/** A release as the update service describes it. */
export function release(version: string, rid = 7): UpdateInfo {
  return { rid, currentVersion: '0.2.2', version, date: null, body: null, rawJson: {} };
}

export function removeFakeShell() {
  delete window.__TOLVIA_DESKTOP__;
  delete window.__TOLVIA__;
}

export type FakeShell = ReturnType<typeof installFakeShell>;
