// What a compromised page can still do, bounded: how many programs it starts, how often it
// runs commands on the user-interface thread, how much it writes into the log, and whether it
// can take the keyboard.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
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

