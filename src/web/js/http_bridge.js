// Inlined by stowage-devserver into every HTML page it serves, before the
// page's own scripts: the same window.stowage.invoke as in the window, over
// HTTP. Calls are sent one after another so the core sees them in call order.
(() => {
  "use strict";
  const fetchFn = window.fetch.bind(window);
  const stringify = JSON.stringify;
  const hasOwn = Object.prototype.hasOwnProperty;
  let queue = Promise.resolve();

  async function send(body) {
    const response = await fetchFn("/__stowage/invoke", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      credentials: "same-origin",
      body,
    });
    if (!response.ok) throw "devserver: HTTP " + response.status + " " + (await response.text());
    const answer = await response.json();
    if (answer !== null && typeof answer === "object" && hasOwn.call(answer, "ok")) return answer.ok;
    throw answer !== null && typeof answer === "object" ? answer.error : String(answer);
  }

  function invoke(cmd, args) {
    let body;
    try {
      // Taken now, so that later changes to `args` do not reach the core.
      body = stringify({ cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(String(e && e.message !== undefined ? e.message : e));
    }
    const call = queue.then(() => send(body));
    queue = call.catch(() => {});
    return call.catch((e) => {
      throw typeof e === "string" ? e : String(e && e.message !== undefined ? e.message : e);
    });
  }

  Object.defineProperty(window, "stowage", {
    value: Object.freeze({ invoke }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
