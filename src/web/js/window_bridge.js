// Injected at document start into the window's page: defines
// window.stowage.invoke(cmd, args) over the "stowage" message handler.
// Arguments and answers cross as JSON text, which keeps numbers and the order
// of keys exactly as the core wrote them. The native side answers every
// message with data, {ok: JSON} or {error: JSON}, or for a large answer
// {handed: ID}, whose value the window's receiver in this process has
// already parsed and given to __stowageReceive under the call's id, or
// {parked: NAME}, whose JSON the page reads once from the page's own scheme.
// The page parses answers and never runs anything the native side sends.
(() => {
  "use strict";
  const handler = window.webkit.messageHandlers.stowage;
  const post = handler.postMessage.bind(handler);
  const fetchOwn = window.fetch.bind(window);
  const ResponseOf = Response;
  const readText = Response.prototype.text;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const hasOwn = Object.prototype.hasOwnProperty;
  const text = (e) => (typeof e === "string" ? e : String(e && e.message !== undefined ? e.message : e));
  const parkedPath = "/__stowage/answer/";
  // Packed answers cross to this process in fewer pieces (see the scheme's
  // handler); an engine without DecompressionStream asks for plain text.
  const Inflate = typeof DecompressionStream === "function" ? DecompressionStream : null;

  async function readParked(name) {
    const url = parkedPath + encodeURIComponent(String(name)) + (Inflate ? "?gzip" : "");
    // An unknown name fails the request itself, so fetch rejects.
    const response = await fetchOwn(url, { cache: "no-store" });
    const body = Inflate ? new ResponseOf(response.body.pipeThrough(new Inflate("gzip"))) : response;
    return parse(await readText.call(body));
  }

  // Answers the receiver handed over, until their replies name them. Each
  // call is named by this document's random prefix and a count, and the
  // receiver's answer is taken only under the name of a call still waiting,
  // so neither a page that replaced the one that asked nor a message posted
  // past invoke() leaves an answer here.
  const handed = new Map();
  const waiting = new Set();
  const prefix = Array.from(crypto.getRandomValues(new Uint32Array(2)), (n) => n.toString(16)).join("-");
  let calls = 0;
  Object.defineProperty(window, "__stowageReceive", {
    value: (name, value) => {
      const key = String(name);
      if (!waiting.has(key)) return false;
      handed.set(key, value);
      return true;
    },
    writable: false,
    configurable: false,
    enumerable: false,
  });

  async function call(cmd, args) {
    let answer;
    try {
      const json = stringify(args === undefined ? {} : args);
      if (typeof json !== "string") throw "invoke: arguments are not JSON";
      const id = prefix + ":" + ++calls;
      waiting.add(id);
      let value;
      try {
        answer = await post({ cmd: String(cmd), args: json, id });
      } finally {
        waiting.delete(id);
        value = handed.get(id);
        handed.delete(id);
      }
      if (answer !== null && typeof answer === "object") {
        if (hasOwn.call(answer, "handed")) {
          if (answer.handed !== id || value === undefined) throw "invoke: malformed answer";
          return value;
        }
        if (hasOwn.call(answer, "parked")) return await readParked(answer.parked);
      }
    } catch (e) {
      throw text(e);
    }
    if (answer !== null && typeof answer === "object") {
      if (hasOwn.call(answer, "ok")) return parse(answer.ok);
      if (hasOwn.call(answer, "error")) throw parse(answer.error);
    }
    throw "invoke: malformed answer";
  }

  // Answers come back in call order, and the page may rely on it (a list
  // read before a save must not land after the list read after it). A large
  // answer is replied to only once the receiver has it, and a parked one
  // takes one more read, so each call settles only after the one before it.
  const ignore = () => {};
  let previous = Promise.resolve();
  function invoke(cmd, args) {
    const answer = call(cmd, args);
    // Handled here too: a call failing while an earlier one is still being
    // read is not an unhandled rejection.
    answer.catch(ignore);
    const inOrder = previous.then(() => answer);
    previous = inOrder.then(ignore, ignore);
    return inOrder;
  }

  Object.defineProperty(window, "stowage", {
    value: Object.freeze({ invoke }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
