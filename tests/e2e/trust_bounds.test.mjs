// What a compromised page can still do, bounded: how many programs it starts.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { App, makeHome, makeStandIns, makeStandInBrowser, waitFor, sleep } from "./lib/harness.mjs";
import { startDisplay } from "./lib/page_helpers.mjs";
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

