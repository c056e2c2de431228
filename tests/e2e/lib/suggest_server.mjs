// A stand-in for the sites' suggestion services on loopback (the program reaches it through
// ZB_SUGGEST_BASE), for the end-to-end suites and the benchmarks.
import { createServer } from "node:http";

/**
 * A stand-in for every provider: it tells them apart by path (and the client parameter),
 * records each request with its site and decoded text, and answers what `respond(site, text)`
 * says: {status, body, delayMs, close} where `close` drops the connection unanswered.
 */
export async function startSuggestServer(respond) {
  const requests = [];
  const state = { respond };
  const sockets = new Set();
  const server = createServer((req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    const client = url.searchParams.get("client");
    const [site, param] =
      url.pathname === "/complete/search" ? [client === "youtube" ? "youtube" : "google", "q"]
      : url.pathname === "/osjson.aspx" ? ["bing", "query"]
      : url.pathname === "/ac/" ? ["duckduckgo", "q"]
      : url.pathname === "/api/2017/suggestions" ? ["amazon", "prefix"]
      : ["?", "q"];
    const text = url.searchParams.get(param);
    requests.push({ site, text, raw: req.url });
    const { status = 200, body = [], delayMs = 0, close = false, type = "application/json" } = state.respond(site, text) || {};
    if (close) {
      req.socket.destroy();
      return;
    }
    setTimeout(() => {
      if (res.destroyed) return;
      res.writeHead(status, { "content-type": type });
      res.end(typeof body === "string" ? body : JSON.stringify(body));
    }, delayMs);
  });
  server.on("connection", (s) => {
    sockets.add(s);
    s.on("close", () => sockets.delete(s));
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  return {
    base: `http://127.0.0.1:${server.address().port}`,
    requests,
    set respond(fn) {
      state.respond = fn;
    },
    close: () => {
      for (const s of sockets) s.destroy();
      return new Promise((r) => server.close(r));
    },
  };
}

/** The services' answer: the text and its completions. */
export const openSearch = (text, list) => ({ body: [text, list] });
