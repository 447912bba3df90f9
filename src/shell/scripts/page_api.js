// The page-side API of the desktop shell, in the page's own world of the top
// frame of the app origin. Calls travel as DOM events to the shell's script
// world, which alone can reach native code.
(() => {
  'use strict';
  if (window.top !== window || window.__TOLVIA__) return;
  const doc = document;
  let nextId = 1;

  // A reply's JSON text. A string with nothing escaped in it (a preview's data
  // URL, tens of megabytes) is its own text between the quotes: taken as a
  // slice of it, it is neither parsed nor copied.
  const parseReply = (text) => {
    const end = text.length - 1;
    if (end > 0 && text[0] === '"' && text.indexOf('"', 1) === end && text.indexOf('\\') < 0)
      return text.slice(1, end);
    return JSON.parse(text);
  };

  // A large reply waits in parts at one-off addresses of the app origin,
  // fetched side by side into one Blob: a data URL's bytes with its type,
  // or the reply's JSON text. `asBlob` keeps a data URL's bytes as they are;
  // otherwise the reply is the same value the short road gives.
  const fetchOf = window.fetch.bind(window);
  const handedOver = async (text, asBlob) => {
    const { type, dataUrl, size, parts, url, bytes: token } = JSON.parse(text);
    if (token) return deliveredReply(token, type, size);
    if (url) return heldReply(url, type, size);
    const pieces = await Promise.all(
      parts.map(async (url) => {
        const response = await fetchOf(url, { cache: 'no-store' });
        if (!response.ok) throw new Error(`the reply's part ${url} is gone`);
        return response.blob();
      }),
    );
    const blob = new Blob(pieces, { type: dataUrl ? type : 'application/json' });
    if (blob.size !== size) throw new Error('the reply arrived cut short');
    if (!dataUrl) return parseReply(await blob.text());
    if (asBlob) return blob;
    const bytes = new Uint8Array(await blob.arrayBuffer());
    return `data:${type};base64,${bytes.toBase64 ? bytes.toBase64() : base64Now(bytes)}`;
  };

  // A data URL reply that came into the page as its bytes, ahead of the reply
  // naming their token (the shell answers once they are here). Its address
  // is an object URL of them, until the page lets it go.
  const delivered = new Map();
  doc.addEventListener('tolvia:bytes', (event) => {
    const { token, bytes } = event.detail || {};
    if (typeof token === 'string' && bytes instanceof Uint8Array) delivered.set(token, bytes);
  });
  const deliveredReply = (token, type, size) => {
    const bytes = delivered.get(token);
    delivered.delete(token);
    if (!bytes || bytes.length !== size) throw new Error('the reply arrived cut short');
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    let held = true;
    const release = () => {
      if (!held) return;
      held = false;
      URL.revokeObjectURL(url);
    };
    return Object.freeze({ url, type, size, release });
  };

  // A data URL reply kept at an address of the app origin, which serves its
  // bytes until the page lets it go (or a new document starts).
  const heldReply = (url, type, size) => {
    let held = true;
    const release = () => {
      if (!held) return;
      held = false;
      send({ kind: 'release', url }).catch(none);
    };
    return Object.freeze({ url, type, size, release });
  };

  const send = (message, asBlob = false) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      const done = () => {
        doc.removeEventListener(`tolvia:resolve:${id}`, onResolve);
        doc.removeEventListener(`tolvia:reject:${id}`, onReject);
        doc.removeEventListener(`tolvia:handover:${id}`, onHandover);
      };
      const onResolve = (event) => {
        done();
        resolve(parseReply(event.detail));
      };
      const onHandover = (event) => {
        done();
        handedOver(String(event.detail), asBlob).then(resolve, (error) =>
          reject(String((error && error.message) || error)),
        );
      };
      const onReject = (event) => {
        done();
        let reason;
        try {
          reason = JSON.parse(event.detail);
        } catch {
          reason = String(event.detail);
        }
        reject(reason);
      };
      doc.addEventListener(`tolvia:resolve:${id}`, onResolve);
      doc.addEventListener(`tolvia:reject:${id}`, onReject);
      doc.addEventListener(`tolvia:handover:${id}`, onHandover);
      doc.dispatchEvent(new CustomEvent('tolvia:request', { detail: JSON.stringify({ id, ...message }) }));
    });
  const call = (service, command, args = {}) => send({ kind: 'service', service, command, args });
  const none = () => undefined;

  const handlers = new Map([
    ['resize', new Set()],
    ['drag-drop', new Set()],
  ]);
  doc.addEventListener('tolvia:event', (event) => {
    let message;
    try {
      message = JSON.parse(event.detail);
    } catch {
      return;
    }
    for (const handler of [...(handlers.get(message.event) || [])]) {
      try {
        handler(message.payload);
      } catch (error) {
        setTimeout(() => {
          throw error;
        });
      }
    }
  });

  const base64Of = (bytes) =>
    new Promise((resolve, reject) => {
      const reader = new FileReader();
      reader.onload = () => {
        const url = String(reader.result);
        resolve(url.slice(url.indexOf(',') + 1));
      };
      reader.onerror = () => reject(String(reader.error));
      reader.readAsDataURL(new Blob([bytes]));
    });

  // Raw bytes given to invoke travel as base64 text, encoded at once so that
  // calls keep the order in which they were made.
  const isBytes = (value) => value instanceof ArrayBuffer || ArrayBuffer.isView(value);
  const base64Now = (value) => {
    const bytes = ArrayBuffer.isView(value)
      ? new Uint8Array(value.buffer, value.byteOffset, value.byteLength)
      : new Uint8Array(value);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  };

  // The update download's progress channel: the shell sends the events of a
  // call, in batches and in order, as one shell event naming its channel.
  const updaterChannels = new Map();
  let nextChannel = 1;
  handlers.set(
    'updater-progress',
    new Set([
      ({ channel, messages }) => {
        const onEvent = updaterChannels.get(channel);
        if (onEvent) for (const message of messages) onEvent(message);
      },
    ]),
  );
  const updaterDownload = (rid, onEvent) => {
    const channel = nextChannel++;
    updaterChannels.set(channel, typeof onEvent === 'function' ? onEvent : none);
    const done = () => updaterChannels.delete(channel);
    return call('updater', 'download_and_install', { rid, channel }).then(done, (reason) => {
      done();
      throw reason;
    });
  };

  const api = {
    invoke: (command, args = {}) =>
      isBytes(args)
        ? send({ kind: 'invoke', command: String(command), bytes: base64Now(args) })
        : send({ kind: 'invoke', command: String(command), args }),
    // The same call, but a reply that is a data URL may come as a Blob of
    // the bytes it names (a large one always does).
    invokeBlob: (command, args = {}) => send({ kind: 'invoke', command: String(command), args }, true),
    // The same call, but a large reply that is a data URL stays at an address,
    // {url, type, size, release()}, readable again and again until released:
    // an object URL of its bytes, or one of the app origin that serves them.
    invokeHeld: (command, args = {}) => send({ kind: 'invoke', command: String(command), args, hold: true }),
    convertFileSrc: (path) => 'asset://localhost/' + encodeURIComponent(path),
    listen: async (event, handler) => {
      await call('event', 'listen', { event });
      const set = handlers.get(event);
      set.add(handler);
      let active = true;
      return () => {
        if (!active) return;
        active = false;
        set.delete(handler);
        if (set.size === 0) call('event', 'unlisten', { event }).catch(none);
      };
    },
    window: {
      setTitle: (title) => call('window', 'set_title', { title }).then(none),
      setAlwaysOnTop: (value) => call('window', 'set_always_on_top', { value }).then(none),
      isAlwaysOnTop: () => call('window', 'is_always_on_top'),
      setFullscreen: (value) => call('window', 'set_fullscreen', { value }).then(none),
      isFullscreen: () => call('window', 'is_fullscreen'),
      toggleMaximize: () => call('window', 'toggle_maximize').then(none),
      isMaximized: () => call('window', 'is_maximized'),
      startDragging: () => call('window', 'start_dragging').then(none),
    },
    dialog: {
      open: (options = {}) => call('dialog', 'open', options),
      save: (options = {}) => call('dialog', 'save', options),
    },
    fs: {
      writeFile: async (path, bytes) => {
        const data = await base64Of(bytes);
        await call('fs', 'write_file', { path, data });
      },
    },
    opener: {
      openUrl: (url) => call('opener', 'open_url', { url }).then(none),
    },
    process: {
      relaunch: () => call('process', 'restart').then(none),
    },
    updater: {
      check: () => call('updater', 'check'),
      downloadAndInstall: (rid, onEvent) => updaterDownload(rid, onEvent),
    },
  };
  for (const part of Object.values(api)) if (typeof part === 'object') Object.freeze(part);
  Object.defineProperty(window, '__TOLVIA__', { value: Object.freeze(api) });
  Object.defineProperty(window, '__TOLVIA_DESKTOP__', { value: true });
})();
