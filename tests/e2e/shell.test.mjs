// The running program: windows at start, the splash hand-over, the bridge's checks, the
// fall-back timer, persistence of the page's storage, and the ways the process ends.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { Display, App, makeHome, waitFor, sleep } from "./lib/harness.mjs";
import { trayIcon, trayMenu } from "./lib/window_helpers.mjs";

describe("start-up and hand-over", () => {
  let display;
  let app;
  const seen = [];

  before(async () => {
    display = await new Display().start();
    app = new App(display);
    // Start the program without waiting for WebDriver, so the first windows are seen as they map.
    const starting = app.start();
    const t0 = Date.now();
    while (Date.now() - t0 < 6000) {
      const splash = await app.window("splash");
      const bar = await app.window("main");
      seen.push({ t: Date.now() - app.startedAt, splash, bar });
      await sleep(40);
    }
    await starting;
  });
  after(async () => {
    await app?.stop();
    await display?.stop();
  });

  test("the splash is mapped first, centred, 440 x 520, while the bar exists unmapped", () => {
    const first = seen.find((s) => s.splash && s.splash.mapped);
    assert.ok(first, "the splash window was mapped");
    assert.equal(first.splash.width, 440);
    assert.equal(first.splash.height, 520);
    assert.equal(first.splash.x, (1920 - 440) / 2);
    assert.equal(first.splash.y, (1080 - 520) / 2);
    assert.ok(first.bar, "the bar window exists");
    assert.equal(first.bar.mapped, false);
  });

  test("the bar is mapped 2.4 s after start at the earliest, and the splash is then gone", async () => {
    const firstBar = seen.find((s) => s.bar && s.bar.mapped);
    assert.ok(firstBar, "the bar was mapped within 6 s");
    assert.ok(firstBar.t >= 2400, `bar mapped at ${firstBar.t} ms`);
    const last = seen[seen.length - 1];
    assert.equal(last.splash, null, "the splash window is destroyed");
    assert.equal(last.bar.mapped, true);
    assert.equal(last.bar.height, 64);
    const bar = await app.window("main");
    assert.match(await app.netWmState(bar.id), /_NET_WM_STATE_ABOVE/);
  });

  test("splash_done sent again answers null and changes nothing", async () => {
    await app.use("index.html");
    // Docked at the top, the bar keeps its strip; activating it again must not make the window
    // manager move it out of that strip.
    const bar = await app.window("main");
    await waitFor(async () => /= 0, 0, 64,/.test(await display.x("xprop", ["-id", bar.id, "_NET_WM_STRUT_PARTIAL"])), {
      what: "the bar's strip reserved",
    });
    const before_ = await app.window("main");
    assert.deepEqual(await app.invoke("splash_done"), { ok: true, value: null });
    await sleep(600); // the window manager's answer to the activation
    const after_ = await app.window("main");
    assert.deepEqual(after_, before_);
    assert.deepEqual((await app.handles()).length, 1, "only the bar's view is left");
  });

  test("unknown commands and wrong letter case are rejected by name", async () => {
    await app.use("index.html");
    assert.deepEqual(await app.invoke("nope"), { ok: false, error: "Command nope not found" });
    assert.deepEqual(await app.invoke("Get_config"), { ok: false, error: "Command Get_config not found" });
    const r = await app.invoke("set_ui_mode", {});
    assert.equal(r.ok, false);
    assert.match(r.error, /^invalid args `mode` for command `set_ui_mode`/);
  });

  test("the page cannot leave our origin, and a frame of another origin gets no bridge", async () => {
    await app.use("index.html");
    await app.exec(`location.href = "http://127.0.0.1:9/elsewhere"`);
    await sleep(300);
    assert.equal(await app.wd("GET", "/url"), "zibrel://app/index.html");
    // A frame pointed elsewhere is refused too, and no frame ever gets the bridge.
    const frame = await app.execAsync(`
      const f = document.createElement("iframe");
      f.src = "http://127.0.0.1:9/elsewhere";
      document.body.appendChild(f);
      setTimeout(() => {
        let r;
        try {
          // A refused frame is left blank or without a browsing context at all.
          const w = f.contentWindow;
          r = w ? { href: w.location.href, bridge: typeof w.hostBridge } : { href: "none", bridge: "undefined" };
        } catch (e) {
          r = { error: String(e) };
        }
        f.remove();
        done(r);
      }, 700);`);
    assert.equal(frame.bridge, "undefined", JSON.stringify(frame));
    assert.ok(["about:blank", "none"].includes(frame.href), JSON.stringify(frame));
    const forged = await app.execAsync(`
      window.webkit.messageHandlers.zibrel.postMessage(JSON.stringify({ id: 1, token: "forged", kind: "invoke", name: "close_window", args: null }));
      setTimeout(() => done(true), 500);`);
    assert.equal(forged, true);
    assert.ok(app.alive(), "a forged message must not end the program");
    assert.deepEqual((await app.invoke("get_config")).ok, true);
  });
});

describe("fall-back timer", () => {
  let display;
  let app;
  before(async () => {
    display = await new Display().start();
    app = await new App(display).start();
  });
  after(async () => {
    await app?.stop();
    await display?.stop();
  });

  test("a bar unmapped from outside after the hand-over is mapped again at 20 s", async () => {
    const bar = await waitFor(async () => {
      const w = await app.window("main");
      return w && w.mapped ? w : null;
    }, { what: "bar mapped" });
    await display.x("xdotool", ["windowunmap", bar.id]);
    await waitFor(async () => !(await app.window("main")).mapped, { what: "bar unmapped" });
    const remaining = 20000 - (Date.now() - app.startedAt);
    assert.ok(remaining > 1000, "the unmap happened well before 20 s");
    await sleep(remaining - 1000);
    assert.equal((await app.window("main")).mapped, false, "still unmapped just before 20 s");
    await waitFor(async () => (await app.window("main")).mapped, { what: "bar mapped again", timeoutMs: 6000 });
  });
});

describe("local storage persists across runs", () => {
  test("a value written in one run is read in the next", async () => {
    const display = await new Display().start();
    const home = makeHome();
    try {
      const first = await new App(display, { home }).start();
      await first.use("index.html");
      await first.exec(`localStorage.setItem("zb-test-persist", "kept ✓")`);
      first.invoke("close_window").catch(() => {});
      assert.equal((await first.exited()).code, 0);
      await first.stop({ keepHome: true });

      const second = await new App(display, { home }).start();
      await second.use("index.html");
      assert.equal(await second.exec(`return localStorage.getItem("zb-test-persist")`), "kept ✓");
      await second.stop({ keepHome: true });
    } finally {
      home.remove();
      await display.stop();
    }
  });
});

describe("tray icon clicks", () => {
  test("a left click shows the hidden bar and opens the menu; a right click only opens the menu", async () => {
    const display = await new Display({ tray: true }).start();
    const app = await new App(display).start();
    try {
      await app.use("index.html");
      await waitFor(async () => (await app.window("main"))?.mapped, { what: "bar shown" });
      const icon = await trayIcon(display);

      assert.deepEqual(await app.invoke("minimize_window"), { ok: true, value: null });
      await waitFor(async () => !(await app.window("main")).mapped, { what: "bar hidden" });
      await display.x("xdotool", ["mousemove", "--window", icon, "8", "8", "click", "3"]);
      await waitFor(() => trayMenu(display, app.pid), { what: "menu after a right click" });
      await sleep(300);
      assert.equal((await app.window("main")).mapped, false, "a right click does not show the bar");
      await display.x("xdotool", ["key", "Escape"]);
      await waitFor(async () => !(await trayMenu(display, app.pid)), { what: "menu closed" });

      await display.x("xdotool", ["mousemove", "--window", icon, "8", "8", "click", "1"]);
      await waitFor(async () => (await app.window("main")).mapped, { what: "bar shown by a left click" });
      assert.ok(await trayMenu(display, app.pid), "the menu opens as well");
      assert.match(await app.netWmState((await app.window("main")).id), /_NET_WM_STATE_ABOVE/);
    } finally {
      await app.stop();
      await display.stop();
    }
  });
});

describe("ending the program", () => {
  test("close_window ends the process with exit code 0", async () => {
    const display = await new Display().start();
    const app = await new App(display).start();
    try {
      await app.use("index.html");
      app.invoke("close_window").catch(() => {});
      const { code } = await app.exited();
      assert.equal(code, 0);
    } finally {
      await app.stop();
      await display.stop();
    }
  });

  test("the tray's Quitter ends the process with exit code 0", async () => {
    const display = await new Display({ tray: true }).start();
    const app = await new App(display).start();
    try {
      assert.match(await waitFor(() => app.proc.out.stderr.match(/tray: \w+/)?.[0]), /tray: xembed/);
      // The icon is embedded into the tray; right-click opens our menu, then pick its last entry.
      const icon = await trayIcon(display);
      await display.x("xdotool", ["mousemove", "--window", icon, "8", "8", "click", "3"]);
      const menu = await waitFor(() => trayMenu(display, app.pid), { what: "the tray menu" });
      const m = await display.x("xwininfo", ["-id", menu]);
      const h = Number(m.match(/Height:\s+(\d+)/)[1]);
      // Two entries of equal height: "Quitter" is the lower half.
      await display.x("xdotool", ["mousemove", "--window", menu, "20", String(Math.round(h * 0.75)), "click", "1"]);
      const { code } = await app.exited();
      assert.equal(code, 0);
    } finally {
      await app.stop();
      await display.stop();
    }
  });
});
