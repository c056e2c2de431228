// What a compromised page can still do, bounded: how many programs it starts, how often it
// runs commands on the user-interface thread, how much it writes into the log, whether it can
// take the keyboard, and whether any of its requests leaves the machine.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createServer } from "node:http";
import { App, makeHome, makeStandIns, makeStandInBrowser, waitFor, sleep } from "./lib/harness.mjs";
import { imageProbe, startDisplay } from "./lib/page_helpers.mjs";
import { cleanUp } from "./lib/window_helpers.mjs";

describe("a page script that starts programs in a loop", () => {
  let display, app, home, standins, browser;
  before(async () => {
    display = await startDisplay();
    home = makeHome();
    standins = makeStandIns(home.home, ["gnome-calculator"]);
    browser = makeStandInBrowser(home);
    app = new App(display, { home, env: { PATH: `${standins.dir}:${process.env.PATH}` } });
    await app.start();
    await app.use("index.html");
    await waitFor(async () => (await app.window("main"))?.mapped, { what: "bar shown", timeoutMs: 30000 });
  });
  after(() => cleanUp({ display, app, home: home?.home }));

  test("starts only the burst, is told why for the rest, and may start one again later", async () => {
    const r = await app.execAsync(
      `const start = performance.now();
       const calls = [];
       for (let i = 0; i < 40; i++) {
         calls.push(window.hostBridge.invoke("open_app", { appName: "calc.exe" }).then(() => "ok", (e) => String(e)));
         calls.push(window.hostBridge.invoke("open_url", { url: "https://example.org/" + i }).then(() => "ok", (e) => String(e)));
       }
       Promise.all(calls).then((answers) => done({ answers, ms: performance.now() - start }));`,
    );
    const ok = r.answers.filter((a) => a === "ok").length;
    const refusals = r.answers.filter((a) => a !== "ok");
    // A burst of 4, then 2 a second: however slow this machine was, no more than that.
    const allowed = 4 + Math.ceil((r.ms / 1000) * 2);
    assert.ok(ok >= 4 && ok <= allowed, `${ok} calls went through in ${r.ms} ms`);
    assert.deepEqual([...new Set(refusals)], ["trop de lancements à la suite, réessayez dans un instant"]);
    // What went through is exactly what reached the system.
    await waitFor(() => standins.calls().length + browser.urls().length >= ok, { what: "the started programs" });
    await sleep(1000);
    assert.equal(standins.calls().length + browser.urls().length, ok, "nothing refused was started");
    // The budget refills: a person's click a moment later works.
    await sleep(1000);
    assert.deepEqual(await app.invoke("open_app", { appName: "calc.exe" }), { ok: true, value: null });
    await waitFor(() => standins.calls().length + browser.urls().length === ok + 1, { what: "the later program" });
  });
});

describe("a page script that floods the user-interface thread or the log", () => {
  let display, app;
  before(async () => {
    display = await startDisplay();
    app = new App(display);
    await app.start();
    await app.use("index.html");
    await waitFor(async () => (await app.window("main"))?.mapped, { what: "bar shown", timeoutMs: 30000 });
  });
  after(() => cleanUp({ display, app, home: app?.home }));

  test("a command on the user-interface thread runs a burst, then a few a second; the rest are refused", async () => {
    const r = await app.execAsync(
      `const start = performance.now();
       const calls = [];
       for (let i = 0; i < 400; i++)
         calls.push(window.hostBridge.invoke("get_bar_position").then(() => "ok", (e) => String(e)));
       Promise.all(calls).then((answers) => done({ answers, ms: performance.now() - start }));`,
    );
    const ok = r.answers.filter((a) => a === "ok").length;
    const allowed = 40 + Math.ceil((r.ms / 1000) * 20);
    assert.ok(ok >= 40 && ok <= allowed, `${ok} calls ran in ${r.ms} ms`);
    assert.deepEqual([...new Set(r.answers.filter((a) => a !== "ok"))], ["trop d'appels à la suite, réessayez dans un instant"]);
    // Another command is not held by that one's budget.
    assert.deepEqual((await app.invoke("get_config")).ok, true);
  });

  test("an argument key as long as a message may hold, with terminal controls, logs one short escaped line", async () => {
    // Failures reach the log a few a second: past the second of the flood before, this one's
    // line is written.
    await sleep(1100);
    const r = await app.execAsync(
      `const handler = window.webkit.messageHandlers.zibrel;
       handler.postMessage = (m) => {
         delete handler.postMessage;
         const o = JSON.parse(m);
         const key = "k".repeat(60000) + "\\\\u001b[2J";
         const text = '{"id":' + o.id + ',"token":"' + o.token + '","kind":"invoke","name":"get_config","args":{"' + key + '":' + "[".repeat(20) + "]".repeat(20) + "}}";
         Object.getPrototypeOf(handler).postMessage.call(handler, text);
       };
       window.hostBridge.invoke("get_config").then((v) => done({ ok: true }), (e) => done({ ok: false, length: String(e).length }));`,
    );
    assert.equal(r.ok, false);
    assert.ok(r.length > 60000, "the page's answer names the key it sent");
    const lines = await waitFor(() => {
      const found = app.proc.out.stderr.split("\n").filter((l) => l.includes("get_config failed"));
      return found.length ? found : null;
    }, { what: "the log line" });
    assert.equal(lines.length, 1);
    assert.match(lines[0], /get_config failed: invalid args `k{100,}…` for command `get_config`: nested deeper than 16 levels/);
    for (const line of app.proc.out.stderr.split("\n")) assert.ok(Buffer.byteLength(line) < 1024, `a log line of ${line.length} bytes`);
    assert.ok(!app.proc.out.stderr.includes("\x1b"), "no terminal control reached the log");
  });
});

describe("the keyboard at start-up", () => {
  let display, app, witness;
  before(async () => {
    display = await startDisplay();
    app = new App(display);
    await app.start();
    await app.use("index.html");
  });
  after(async () => {
    witness?.kill();
    await cleanUp({ display, app, home: app?.home });
  });

  test("the bar takes it at the hand-over; the timer at 20 s leaves it with the window the person types in", async () => {
    const bar = await waitFor(async () => {
      const w = await app.window("main");
      return w?.mapped ? w : null;
    }, { what: "the bar shown by the hand-over", timeoutMs: 15000 });
    const focus = async () => (await display.x("xdotool", ["getwindowfocus"])).trim();
    await waitFor(async () => (await focus()) === bar.id, { what: "the bar focused at the hand-over" });
    // A terminal-like window the person switches to and types in.
    witness = spawn("xev", ["-name", "zb-typing-witness", "-event", "keyboard", "-geometry", "300x200+800+400"], {
      env: { ...process.env, ...display.env },
      stdio: "ignore",
    });
    const id = await waitFor(async () => (await display.x("xdotool", ["search", "--name", "^zb-typing-witness$"]).catch(() => "")).trim().split("\n")[0], {
      what: "the witness window",
    });
    await display.x("xdotool", ["windowactivate", "--sync", id]).catch(() => {});
    await waitFor(async () => (await focus()) === id, { what: "focus on the witness" });
    // The bar hidden meanwhile (from outside, as a window manager may): the timer shows it again.
    await display.x("xdotool", ["windowunmap", bar.id]);
    await waitFor(async () => !(await app.window("main")).mapped, { what: "bar unmapped" });
    const remaining = 20000 - (Date.now() - app.startedAt);
    assert.ok(remaining > 1000, `the witness was active well before 20 s (${remaining} ms left)`);
    await waitFor(async () => (await app.window("main")).mapped, { what: "the bar shown by the timer", timeoutMs: remaining + 8000 });
    await sleep(1000);
    assert.equal(await focus(), id, "the keyboard stayed with the witness");
    assert.deepEqual(await app.invoke("splash_done"), { ok: true, value: null });
    await sleep(500);
    assert.equal(await focus(), id, "a later hand-over from a page does not take it either");
  });
});

const PIXEL = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==",
  "base64",
);

/** A loopback server answering `respond(url)` ({ status, type, body }) and recording every path. */
async function standInServer(respond) {
  const requests = [];
  const server = createServer((req, res) => {
    requests.push(req.url);
    const { status = 200, type = "application/json", body = "" } = respond(req.url);
    res.writeHead(status, { "content-type": type, "access-control-allow-origin": "*" });
    res.end(body);
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  return { base: `http://127.0.0.1:${server.address().port}`, requests, close: () => new Promise((r) => server.close(r)) };
}

describe("site icons and the weather's second source", () => {
  let display, home, icons, weather, fallback;
  before(async () => {
    display = await startDisplay();
    home = makeHome();
    icons = await standInServer((url) => (url.startsWith("/ip3/") ? { type: "image/x-icon", body: PIXEL } : { status: 404 }));
    weather = await standInServer(() => ({ status: 503 }));
    fallback = await standInServer((url) =>
      url.startsWith("/v1/search")
        ? { body: JSON.stringify({ results: [{ name: "Lyon", latitude: 45.75, longitude: 4.85 }] }) }
        : url.startsWith("/v1/forecast")
          ? { body: JSON.stringify({ current: { temperature_2m: 7.6, weather_code: 2 } }) }
          : { status: 404 },
    );
  });
  after(async () => {
    await cleanUp({ display, home: home?.home });
    for (const s of [icons, weather, fallback]) await s?.close();
  });

  const start = async (env) => {
    const app = new App(display, { home, env });
    await app.start();
    await app.use("index.html");
    await waitFor(async () => (await app.window("main"))?.mapped, { what: "bar shown", timeoutMs: 30000 });
    return app;
  };
  const shownIcon = (app) =>
    waitFor(
      () => app.exec(`const i = document.getElementById("site-current-icon"); return i.complete && i.naturalWidth > 0 ? i.getAttribute("src") : null`),
      { what: "the current site's icon drawn", timeoutMs: 15000 },
    );

  test("the bar shows both, fetched by the host; the page's own requests are refused by the policy", async () => {
    const app = await start({
      ZB_FAVICON_BASE: icons.base,
      ZB_WEATHER_BASE: weather.base,
      ZB_WEATHER_FALLBACK_BASE: fallback.base,
    });
    try {
      assert.equal(await shownIcon(app), "favicon/google.com");
      assert.ok(icons.requests.includes("/ip3/google.com.ico"), JSON.stringify(icons.requests));
      await waitFor(() => app.exec(`return document.getElementById("weather-temp").textContent === "8°"`), {
        what: "the weather from the second source",
        timeoutMs: 15000,
      });
      assert.ok(fallback.requests.some((u) => u.startsWith("/v1/search?name=Paris&")), JSON.stringify(fallback.requests));
      assert.ok(
        fallback.requests.includes("/v1/forecast?latitude=45.7500&longitude=4.8500&current=temperature_2m,weather_code&timezone=auto&forecast_days=1"),
        JSON.stringify(fallback.requests),
      );
      const seen = { icons: icons.requests.length, fallback: fallback.requests.length };
      // A page script reaching for the same servers itself.
      const r = await app.execAsync(
        `const [iconBase, fallbackBase] = arguments;
         const violations = [];
         document.addEventListener("securitypolicyviolation", (e) => violations.push(e.effectiveDirective));
         ${imageProbe}
         Promise.all([
           image(iconBase + "/ip3/secret.example.ico"),
           fetch(fallbackBase + "/v1/search?name=secret").then(() => "fetched", () => "refused"),
         ]).then(([img, conn]) => setTimeout(() => done({ img, conn, violations }), 500));`,
        [icons.base, fallback.base],
      );
      assert.deepEqual([r.img, r.conn], ["refused", "refused"]);
      assert.ok(r.violations.some((v) => v.startsWith("img-src")) && r.violations.some((v) => v.startsWith("connect-src")), JSON.stringify(r.violations));
      assert.equal(icons.requests.length, seen.icons, "no page request reached the icon server");
      assert.equal(fallback.requests.length, seen.fallback, "no page request reached the weather server");
      // The host fetches nothing for a name that is no public host.
      const own = await app.execAsync(
        `fetch("favicon/127.0.0.1").then((r) => done(r.status), () => done("refused"))`,
      );
      assert.equal(own, "refused");
      assert.equal(icons.requests.length, seen.icons);
    } finally {
      await app.stop({ keepHome: true });
    }
  });

  test("a kept icon shows at the next start with the icon service gone", async () => {
    const app = await start({ ZB_FAVICON_BASE: "http://127.0.0.1:9" });
    try {
      assert.equal(await shownIcon(app), "favicon/google.com");
    } finally {
      await app.stop({ keepHome: true });
    }
  });
});
