// Faults the program survives: its web process killed under the bar, a page reloaded while its
// calls are still running.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { Display, App, waitFor, sleep } from "./lib/harness.mjs";
import { startBar, startWeatherServer, j1 } from "./lib/page_helpers.mjs";
import { descendantsNamed } from "./lib/processes.mjs";

describe("the bar's web process killed", () => {
  let display, app;
  before(async () => {
    display = await new Display().start();
    app = await new App(display).start();
    await app.use("index.html");
    await waitFor(async () => (await app.window("main"))?.mapped, { what: "bar shown" });
  });
  after(async () => {
    await app?.stop();
    await display?.stop();
  });

  test("the page is loaded again and works, with its settings intact", async () => {
    await app.exec(`localStorage.setItem("zb-theme", "light"); localStorage.setItem("zb-lang", "en");`);
    const victims = descendantsNamed(app.pid, "WebKitWebProces");
    assert.equal(victims.length, 1, "both pages share one web process");
    process.kill(victims[0], "SIGKILL");
    await waitFor(() => descendantsNamed(app.pid, "WebKitWebProces").some((p) => p !== victims[0]), {
      what: "a new web process",
    });
    assert.ok(app.alive(), "the program itself keeps running");
    // WebDriver drops its session when a page crashes; open a new one on the same program.
    await app.connect();
    await app.use("index.html");
    const state = await waitFor(async () => {
      const r = await app.exec(`return document.readyState === "complete" && window.hostBridge
        ? { theme: document.documentElement.getAttribute("data-theme"), lang: localStorage.getItem("zb-lang"),
            placeholder: document.getElementById("search-input").placeholder }
        : null`).catch(() => null);
      return r && r.theme ? r : null;
    }, { what: "the reloaded page", timeoutMs: 20000 });
    assert.deepEqual(state, { theme: "light", lang: "en", placeholder: "Search the web…" });
    assert.deepEqual((await app.invoke("get_config")).ok, true, "the bridge answers the new page");
    const bar = await app.window("main");
    assert.equal(bar.mapped, true);
    assert.equal(bar.height, 64);
  });
});

describe("answers across a reload of the page", () => {
  let display, weather, app;
  before(async () => {
    display = await new Display().start();
    // "Lent" holds both of the host's request threads for a while; everything else is prompt.
    weather = await startWeatherServer((city) =>
      city === "Lent" ? { body: j1({ temp: "-40", area: "Lent" }), delayMs: 300 } : { body: j1({ temp: "21", area: city }) },
    );
    ({ app } = await startBar(display, { weatherBase: weather.base }));
  });
  after(async () => {
    await app?.stop();
    await weather?.close();
    await display?.stop();
  });

  test("the answers to the earlier document's calls never settle calls of the reloaded one", async () => {
    // Calls left pending by the earlier document, numbered from its start as the new document's
    // will be, answered while the new document's calls wait behind them.
    await app.exec(`window.__zbEarlier = true;
      for (let i = 0; i < 30; i++) window.hostBridge.invoke("get_weather", { city: "Lent" }).catch(() => {});
      setTimeout(() => location.reload(), 0);`);
    // The earlier document's mark is gone once the reloaded one runs.
    await waitFor(() => app.exec(`return !window.__zbEarlier && !!window.hostBridge`).catch(() => false), {
      what: "the reloaded page",
      intervalMs: 10,
    });
    const temps = await app.execAsync(`
      const calls = [];
      for (let i = 0; i < 30; i++) calls.push(window.hostBridge.invoke("get_weather", { city: "Vite" }).then((r) => r.temp, (e) => "error " + e));
      Promise.all(calls).then(done);`);
    assert.equal(weather.requests.filter((r) => r.city === "Lent").length, 30, "the earlier calls all reached the host");
    assert.deepEqual(temps, Array(30).fill("21"));
  });
});
