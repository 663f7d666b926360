// Injected at document start into the window's page: defines
// window.stowage.invoke(cmd, args, options) over the "stowage" message handler.
// The native side answers every message with data, {ok: RESULT} or
// {error: TEXT}; nothing it sends is ever run as script.
(() => {
  "use strict";
  const handler = window.webkit.messageHandlers.stowage;
  const post = handler.postMessage.bind(handler);
  const hasOwn = Object.prototype.hasOwnProperty;

  async function invoke(cmd, args, _options) {
    let answer;
    try {
      answer = await post({ cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (e) {
      throw String(e && e.message !== undefined ? e.message : e);
    }
    if (answer !== null && typeof answer === "object" && hasOwn.call(answer, "ok")) return answer.ok;
    throw answer !== null && typeof answer === "object" ? answer.error : String(answer);
  }

  Object.defineProperty(window, "stowage", {
    value: Object.freeze({ invoke }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
