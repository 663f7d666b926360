// Injected at document start into the window's page: defines
// window.stowage.invoke(cmd, args, options) over the "stowage" message handler.
// Arguments and answers cross as JSON text, which keeps numbers and the order
// of keys exactly as the core wrote them. The native side answers every
// message with data, {ok: JSON} or {error: JSON}; the page parses it and never
// runs anything it sends.
(() => {
  "use strict";
  const handler = window.webkit.messageHandlers.stowage;
  const post = handler.postMessage.bind(handler);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const hasOwn = Object.prototype.hasOwnProperty;
  const text = (e) => (typeof e === "string" ? e : String(e && e.message !== undefined ? e.message : e));

  async function invoke(cmd, args, _options) {
    let answer;
    try {
      const json = stringify(args === undefined ? {} : args);
      if (typeof json !== "string") throw "invoke: arguments are not JSON";
      answer = await post({ cmd: String(cmd), args: json });
    } catch (e) {
      throw text(e);
    }
    if (answer !== null && typeof answer === "object") {
      if (hasOwn.call(answer, "ok")) return parse(answer.ok);
      if (hasOwn.call(answer, "error")) throw parse(answer.error);
    }
    throw "invoke: malformed answer";
  }

  Object.defineProperty(window, "stowage", {
    value: Object.freeze({ invoke }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
