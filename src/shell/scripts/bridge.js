// Runs in the shell's own script world, in the top frame of the app origin
// only: the one place that can reach native code. It relays the page's calls
// (DOM events from the page-side API) and answers them the same way, and
// handles outside links and window-drag areas.
(() => {
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tolvia;
  if (!handler || window.top !== window) return;
  const post = (message) => handler.postMessage(JSON.stringify(message));
  const settle = (id, ok, text) =>
    document.dispatchEvent(new CustomEvent(`tolvia:${ok ? 'resolve' : 'reject'}:${id}`, { detail: text }));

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
      ([ok, text]) => settle(id, ok, text),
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

  // Window-drag areas: the first press of a click sequence moves the window,
  // the second toggles maximised. Presses on controls inside are the page's.
  const INTERACTIVE =
    'a[href],button,input,select,textarea,label,summary,option,video[controls],audio[controls],' +
    '[contenteditable]:not([contenteditable="false"]),[role="button"],[role="link"],[role="checkbox"],' +
    '[role="slider"],[role="switch"],[role="tab"],[role="menuitem"],[role="textbox"],[tabindex]:not([tabindex="-1"])';
  document.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    const area = event.target.closest('[data-tolvia-drag-region]');
    if (!area) return;
    const control = event.target.closest(INTERACTIVE);
    if (control && area.contains(control) && control !== area) return;
    event.preventDefault();
    if (event.detail === 2) service('window', 'toggle_maximize');
    else service('window', 'start_dragging');
  });
})();
