// A stand-in web service on loopback, which the suites and the benchmarks shape per service:
// what each request is recorded as, and how it is answered.
import { createServer } from "node:http";

/**
 * `record(url, req)` makes each request's entry in `requests`; `answer(entry)` says how it is
 * answered: {status, body, delayMs, close, type, headers}, where `close` drops the connection
 * unanswered and a body that is neither a string nor bytes is sent as JSON. `close()` ends the
 * connections still open too.
 */
export async function startLoopbackServer(record, answer) {
  const requests = [];
  const sockets = new Set();
  const server = createServer((req, res) => {
    const entry = record(new URL(req.url, "http://127.0.0.1"), req);
    requests.push(entry);
    const { status = 200, body = {}, delayMs = 0, close = false, type = "application/json", headers = {} } =
      answer(entry) || {};
    if (close) {
      req.socket.destroy();
      return;
    }
    setTimeout(() => {
      if (res.destroyed) return;
      res.writeHead(status, { "content-type": type, ...headers });
      res.end(typeof body === "string" || Buffer.isBuffer(body) ? body : JSON.stringify(body));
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
    close: () => {
      for (const s of sockets) s.destroy();
      return new Promise((r) => server.close(r));
    },
  };
}
