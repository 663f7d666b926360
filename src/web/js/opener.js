// Injected at document start into the window's page: links that ask for a new
// window (target="_blank", or Ctrl/Shift held) to a web, mail or phone address
// open with the desktop's default handler instead of in the page.
(() => {
  "use strict";
  const handler = window.webkit.messageHandlers.stowage;
  const post = handler.postMessage.bind(handler);
  const stringify = JSON.stringify;
  const schemes = ["http:", "https:", "mailto:", "tel:"];

  window.addEventListener("click", (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const a = e.composedPath().find((el) => typeof el.nodeName === "string" && el.nodeName.toUpperCase() === "A");
    if (!a?.href) return;
    if (a.target !== "_blank" && !e.ctrlKey && !e.shiftKey) return;
    let url;
    try {
      url = new URL(a.href, window.location.href);
    } catch {
      return;
    }
    if (!schemes.includes(url.protocol)) return;
    e.preventDefault();
    post({ cmd: "opener:open_url", args: stringify({ url: url.href }) }).catch(() => {});
  });
})();
