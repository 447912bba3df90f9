// The page-side API that the desktop shell injects into the top frame of
// tolvia://localhost/* (and nowhere else). The page reads the marker once at
// load as IS_DESKTOP; in a plain browser (the web preview) neither global exists.
//
// Every call is asynchronous. A native command resolves with its JSON reply or
// rejects with the error text (a string). A service call resolves with its
// result or rejects with a string message; a call outside the allowed page
// services is refused (rejects) and has no effect.

export interface DialogFilter {
  name: string;
  extensions: string[]; // without dots; ["*"] for every file
}

export interface DragDropEvent {
  type: 'enter' | 'over' | 'drop' | 'leave';
  paths: string[]; // the dropped paths, in drop order (empty but for enter/drop)
}

export interface WindowSize {
  width: number; // client size in physical pixels
  height: number;
}

export type UpdateProgressEvent =
  | { event: 'Started'; data: { contentLength: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

export interface UpdateInfo {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  rawJson: unknown;
}

/** A reply kept by the shell at an address of the app origin until the page lets it go. */
export interface HeldReply {
  readonly url: string;
  /** The media type of the bytes, e.g. "image/png". */
  readonly type: string;
  readonly size: number;
  /** Lets the shell forget the bytes; the address then serves nothing. Once is enough. */
  release(): void;
}

export interface TolviaShell {
  /** A native command by name with a JSON object of arguments. */
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  /**
   * The same call as invoke, except that a reply that is a data URL may come as a Blob of the bytes it
   * names, with its media type (a large one always does, and never becomes text in the page).
   */
  invokeBlob?<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T | Blob>;
  /**
   * The same call as invoke, except that a large reply that is a data URL stays at an address of the
   * app origin that serves its bytes, readable again and again, until released.
   */
  invokeHeld?<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T | HeldReply>;
  /** The local-file URL of a path: "asset://localhost/" + encodeURIComponent(path). */
  convertFileSrc(path: string): string;
  /** Shell events: 'resize' (WindowSize) and 'drag-drop' (DragDropEvent). Resolves with an unsubscribe function. */
  listen(event: 'resize', handler: (payload: WindowSize) => void): Promise<() => void>;
  listen(event: 'drag-drop', handler: (payload: DragDropEvent) => void): Promise<() => void>;

  window: {
    setTitle(title: string): Promise<void>;
    setAlwaysOnTop(on: boolean): Promise<void>;
    isAlwaysOnTop(): Promise<boolean>;
    setFullscreen(on: boolean): Promise<void>;
    isFullscreen(): Promise<boolean>;
    toggleMaximize(): Promise<void>;
    isMaximized(): Promise<boolean>;
    startDragging(): Promise<void>;
  };
  dialog: {
    /** Resolves with the chosen path, or null when cancelled. */
    open(options: { title?: string; multiple?: boolean; directory?: boolean; filters?: DialogFilter[] }): Promise<string | null>;
    /** Resolves with the chosen path, or null when cancelled. */
    save(options: { defaultPath?: string; filters?: DialogFilter[] }): Promise<string | null>;
  };
  fs: {
    /** Writes the bytes to a path that the save dialog returned to this page; any other path is refused. */
    writeFile(path: string, bytes: Uint8Array): Promise<void>;
  };
  opener: {
    /** mailto:, tel:, http: and https: only, in the desktop's default application. */
    openUrl(url: string): Promise<void>;
  };
  process: {
    /** Starts a new instance with the same arguments, then ends this one. */
    relaunch(): Promise<void>;
  };
  updater: {
    check(): Promise<UpdateInfo | null>;
    downloadAndInstall(rid: number, onEvent: (e: UpdateProgressEvent) => void): Promise<void>;
  };
}

declare global {
  interface Window {
    /** The desktop marker: true inside the shell. */
    __TOLVIA_DESKTOP__?: boolean;
    __TOLVIA__?: TolviaShell;
  }
}
