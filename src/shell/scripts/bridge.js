// Runs in the shell's own script world, in the top frame of the app origin
// only: the one place that can reach native code. It relays the page's calls
// (DOM events from the page-side API) and answers them the same way, and
// handles outside links and window-drag areas.
(() => {
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tolvia;
  if (!handler || window.top !== window) return;
  const post = (message) => handler.postMessage(JSON.stringify(message));
  // A large reply comes as the description of its parts, which the page
  // fetches from the app origin.
  const settle = (id, ok, text, handedOver) =>
    document.dispatchEvent(
      new CustomEvent(`tolvia:${handedOver ? 'handover' : ok ? 'resolve' : 'reject'}:${id}`, { detail: text }),
    );

  document.addEventListener('tolvia:request', (event) => {
    if (typeof event.detail !== 'string') return;
    let request;
    try {
      request = JSON.parse(event.detail);
    } catch {
      return;
    }
    const { id, ...message } = request;
    post(message).then(
      ([ok, text, handedOver]) => settle(id, ok, text, ok && handedOver === true),
      (error) => settle(id, false, JSON.stringify(String((error && error.message) || error))),
    );
  });

  // Shell events from native code, as JSON text {event, payload}.
  window.__tolviaEmit = (text) => document.dispatchEvent(new CustomEvent('tolvia:event', { detail: text }));

  const service = (service, command, args = {}) =>
    post({ kind: 'service', service, command, args }).catch(() => {});

  // Links that leave the window open in the desktop's default program.
  const OUTSIDE = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.target instanceof Element ? event.target.closest('a') : null;
    if (!link || !link.href) return;
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(link.href, location.href);
    } catch {
      return;
    }
    if (!OUTSIDE.includes(url.protocol)) return;
    event.preventDefault();
    service('opener', 'open_url', { url: url.href });
  });

  // Window-drag areas: the first press of a click sequence moves the window
  // (from the moment the mouse moves with the button held, so that a second
  // press still reaches the page), the second toggles maximised. Presses on
  // controls inside an area are the page's.
  const INTERACTIVE =
    'a[href],button,input,select,textarea,label,summary,option,video[controls],audio[controls],' +
    '[contenteditable]:not([contenteditable="false"]),[role="button"],[role="link"],[role="checkbox"],' +
    '[role="slider"],[role="switch"],[role="tab"],[role="menuitem"],[role="textbox"],[tabindex]:not([tabindex="-1"])';
  let pressed = null; // where the first press of a sequence was
  document.addEventListener('mousedown', (event) => {
    pressed = null;
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    const area = event.target.closest('[data-tolvia-drag-region]');
    if (!area) return;
    const control = event.target.closest(INTERACTIVE);
    if (control && control !== area && area.contains(control)) return;
    event.preventDefault();
    if (event.detail === 2) service('window', 'toggle_maximize');
    else pressed = { x: event.screenX, y: event.screenY };
  });
  // A few pixels of real motion: the view also reports moves of its own.
  document.addEventListener('mousemove', (event) => {
    if (!pressed || Math.hypot(event.screenX - pressed.x, event.screenY - pressed.y) < 4) return;
    pressed = null;
    if (event.buttons & 1) service('window', 'start_dragging');
  });
  document.addEventListener('mouseup', () => {
    pressed = null;
  });
})();
