// A stand-in for the sites' suggestion services on loopback (the program reaches it through
// ZB_SUGGEST_BASE), for the end-to-end suites and the benchmarks.
import { startLoopbackServer } from "./loopback_server.mjs";

/**
 * A stand-in for every provider: it tells them apart by path (and the client parameter),
 * records each request with its site and decoded text, and answers what `respond(site, text)`
 * says: {status, body, delayMs, close} where `close` drops the connection unanswered.
 */
export async function startSuggestServer(respond) {
  const state = { respond };
  const record = (url, req) => {
    const client = url.searchParams.get("client");
    const [site, param] =
      url.pathname === "/complete/search" ? [client === "youtube" ? "youtube" : "google", "q"]
      : url.pathname === "/osjson.aspx" ? ["bing", "query"]
      : url.pathname === "/ac/" ? ["duckduckgo", "q"]
      : url.pathname === "/api/2017/suggestions" ? ["amazon", "prefix"]
      : ["?", "q"];
    return { site, text: url.searchParams.get(param), raw: req.url };
  };
  const server = await startLoopbackServer(record, ({ site, text }) => ({ body: [], ...state.respond(site, text) }));
  return {
    base: server.base,
    requests: server.requests,
    set respond(fn) {
      state.respond = fn;
    },
    close: server.close,
  };
}

/** The services' answer: the text and its completions. */
export const openSearch = (text, list) => ({ body: [text, list] });
