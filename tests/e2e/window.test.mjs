// The bar window on a real X server and window manager: its place at start from the stored
// position, the panel sizes, the way back to the bar, the position file written from the page,
// keep-above, hiding and the tray's way back, the keystrokes of "window_control", and sizing at
// GDK_SCALE=2.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { App, waitFor, sleep } from "./lib/harness.mjs";
import { startDisplay } from "./lib/page_helpers.mjs";
import { homeWithPosition, cleanUp, geometry, barAt, trayIcon, trayMenu } from "./lib/window_helpers.mjs";

const SCREEN = { width: 1920, height: 1080 };

describe("the bar window at 1920 x 1080", () => {
  let display;
  let app;
  let positionFile;

  before(async () => {
    display = await startDisplay({ ...SCREEN, tray: true });
    // Stored near the bottom right: both axes are pulled to an edge at start.
    const { home, file } = homeWithPosition("45 1000");
    positionFile = file;
    app = new App(display, { home });
    await app.start();
    await app.use("index.html");
  });
  after(() => cleanUp({ display, app, home: app?.home }));

  test("after start the bar is 1860 x 64 at the stored position snapped to the edges", async () => {
    await barAt(app, { x: 60, y: 1016, width: 1860, height: 64 }, "the bar at (60, 1016)");
    // Still there a moment later: nothing moves it once the start-up is over.
    await sleep(300);
    assert.deepEqual(geometry(await app.window("main")), { x: 60, y: 1016, width: 1860, height: 64 });
    assert.equal(readFileSync(positionFile, "utf8"), "45 1000", "reading never rewrites the file");
  });

  test("the panels are centred at their sizes and restore_bar puts the bar back exactly", async (t) => {
    const panels = [
      { mode: "picker", want: { x: 680, y: 220, width: 560, height: 640 } },
      { mode: "settings", want: { x: 600, y: 120, width: 720, height: 840 } },
    ];
    // The bottom-right corner is where a docked bar sits; the others are plain places.
    const places = [
      { x: 60, y: 1016 },
      { x: 0, y: 0 },
      { x: 333, y: 444 },
    ];
    for (const { mode, want } of panels) {
      for (const place of places) {
        await t.test(`${mode}, then back to (${place.x}, ${place.y})`, async () => {
          assert.deepEqual(await app.invoke("set_ui_mode", { mode }), { ok: true, value: null });
          await barAt(app, want, `the ${mode} panel`);
          assert.deepEqual(await app.invoke("restore_bar", place), { ok: true, value: null });
          await barAt(app, { ...place, width: 1860, height: 64 }, `the bar back at (${place.x}, ${place.y})`);
        });
      }
    }
  });

  test("an unknown mode leaves the window as it is", async () => {
    const before_ = geometry(await app.window("main"));
    assert.deepEqual(await app.invoke("set_ui_mode", { mode: "Bar" }), { ok: false, error: "mode inconnu" });
    await sleep(200);
    assert.deepEqual(geometry(await app.window("main")), before_);
  });

  test("set_bar_position from the page writes the exact file, and the bar mode reads it back snapped", async (t) => {
    const cases = [
      { x: 120.5, y: 30, text: "120.5 30" },
      { x: -15.25, y: 7, text: "-15.25 7" },
      { x: 1e21, y: 1e-7, text: "1000000000000000000000 0.0000001" },
      { x: 10, y: 500, text: "10 500" },
    ];
    for (const c of cases) {
      await t.test(c.text, async () => {
        assert.deepEqual(await app.invoke("set_bar_position", { x: c.x, y: c.y }), { ok: true, value: null });
        assert.deepEqual(readFileSync(positionFile), Buffer.from(c.text, "utf8"));
        assert.deepEqual(await app.invoke("get_bar_position"), { ok: true, value: { x: c.x, y: c.y } });
      });
    }
    // The last one stored, (10, 500), is pulled to the left edge and kept at its height.
    assert.deepEqual(await app.invoke("set_ui_mode", { mode: "bar" }), { ok: true, value: null });
    await barAt(app, { x: 0, y: 500, width: 1860, height: 64 }, "the bar at the new stored place");
  });

  test("toggle_always_on_top answers false then true, and the window manager's state follows", async () => {
    await app.pastStartupFallback();
    const bar = await app.window("main");
    const above = async () => /_NET_WM_STATE_ABOVE/.test(await app.netWmState(bar.id));
    assert.equal(await above(), true, "the bar starts above the others");
    assert.deepEqual(await app.invoke("toggle_always_on_top"), { ok: true, value: false });
    await waitFor(async () => !(await above()), { what: "_NET_WM_STATE_ABOVE removed" });
    assert.deepEqual(await app.invoke("toggle_always_on_top"), { ok: true, value: true });
    await waitFor(above, { what: "_NET_WM_STATE_ABOVE set again" });
  });

  test("window_control sends its keystroke to the window that has the focus", async (t) => {
    const keys = [
      { action: "task-view", want: ["press Control_L", "press Tab", "release Tab", "release Control_L"] },
      { action: "minimize-all", want: ["press Control_L", "press Escape", "release Escape", "release Control_L"] },
    ];
    // A plain X client in the focus reports every key event it receives.
    const xev = spawn("xev", ["-name", "zb-key-witness", "-event", "keyboard", "-geometry", "300x200+800+400"], {
      env: { ...process.env, ...display.env },
      stdio: ["ignore", "pipe", "ignore"],
    });
    let seen = "";
    xev.stdout.on("data", (d) => (seen += d));
    try {
      const id = await waitFor(async () => (await display.x("xdotool", ["search", "--name", "^zb-key-witness$"])).trim().split("\n")[0], {
        what: "the witness window",
      });
      await display.x("xdotool", ["windowactivate", "--sync", id]).catch(() => {});
      await display.x("xdotool", ["windowfocus", "--sync", id]);
      await waitFor(async () => (await display.x("xdotool", ["getwindowfocus"])).trim() === id, { what: "focus on the witness" });
      const events = () =>
        [...seen.matchAll(/Key(Press|Release) event[^]*?keysym 0x[0-9a-f]+, (\w+)\)/g)].map(
          (m) => `${m[1] === "Press" ? "press" : "release"} ${m[2]}`,
        );
      for (const { action, want } of keys) {
        await t.test(action, async () => {
          seen = "";
          assert.deepEqual(await app.invoke("window_control", { action }), { ok: true, value: null });
          await waitFor(() => events().length >= want.length, { what: `${action} keystroke`, timeoutMs: 5000 });
          await sleep(200);
          assert.deepEqual(events(), want);
        });
      }
      seen = "";
      assert.deepEqual(await app.invoke("window_control", { action: "Task-View" }), { ok: false, error: "action inconnue" });
      await sleep(300);
      assert.deepEqual(events(), [], "a refused action sends nothing");
    } finally {
      xev.kill();
    }
  });

  test("minimize_window unmaps the bar; the tray's show entry maps it again, focused and on top", async () => {
    await app.pastStartupFallback();
    const bar = await waitFor(async () => {
      const w = await app.window("main");
      return w && w.mapped ? w : null;
    }, { what: "the bar mapped" });
    const place = geometry(bar);
    // Turned off first: the way back puts it on top again all the same.
    assert.deepEqual(await app.invoke("toggle_always_on_top"), { ok: true, value: false });
    assert.deepEqual(await app.invoke("minimize_window"), { ok: true, value: null });
    await waitFor(async () => !(await app.window("main")).mapped, { what: "the bar unmapped" });

    const icon = await trayIcon(display);
    // A right click opens the menu without showing the bar; a click that comes while the icon
    // is not yet taking input is given again.
    let clickedAt = 0;
    const menu = await waitFor(async () => {
      const open = await trayMenu(display, app.pid);
      if (open) return open;
      if (Date.now() - clickedAt > 2000) {
        await display.x("xdotool", ["mousemove", "--window", icon, "8", "8", "click", "3"]);
        clickedAt = Date.now();
      }
      return null;
    }, { what: "the tray menu", timeoutMs: 15000 });
    assert.equal((await app.window("main")).mapped, false, "opening the menu does not show the bar");
    const h = Number((await display.x("xwininfo", ["-id", menu])).match(/Height:\s+(\d+)/)[1]);
    // Two entries of equal height: "Afficher Zibrel Toolbar" is the upper half.
    await display.x("xdotool", ["mousemove", "--window", menu, "20", String(Math.round(h * 0.25)), "click", "1"]);

    await waitFor(async () => (await app.window("main")).mapped, { what: "the bar mapped again" });
    await waitFor(async () => /_NET_WM_STATE_ABOVE/.test(await app.netWmState(bar.id)), { what: "the bar on top again" });
    await waitFor(async () => (await display.x("xdotool", ["getwindowfocus"])).trim() === bar.id, { what: "the bar focused" });
    await barAt(app, place, "the bar back where it was");
  });
});

describe("the bar window at GDK_SCALE=2", () => {
  let display;
  let app;

  before(async () => {
    display = await startDisplay(SCREEN);
    const { home } = homeWithPosition("45 1000");
    app = new App(display, { home, scale: 2 });
    await app.start();
    await app.use("index.html");
  });
  after(() => cleanUp({ display, app, home: app?.home }));

  // The logical area is 960 x 540: the bar is 900 x 64 logical, snapped to (60, 476).
  test("the bar is sized and placed from the logical area", async () => {
    await barAt(app, { x: 120, y: 952, width: 1800, height: 128 }, "the bar 1800 x 128 physical at (120, 952)");
    assert.deepEqual(await app.windowOp("getScaleFactor"), { ok: true, value: 2 });
    assert.deepEqual(await app.windowOp("getOuterPosition"), { ok: true, value: { x: 120, y: 952 } });
    assert.deepEqual(await app.exec("return [innerWidth, innerHeight]"), [900, 64]);
  });

  test("the picker panel and the way back are logical too", async () => {
    // 560 x min(540 - 24, 640) = 560 x 516, centred at (200, 12).
    assert.deepEqual(await app.invoke("set_ui_mode", { mode: "picker" }), { ok: true, value: null });
    await barAt(app, { x: 400, y: 24, width: 1120, height: 1032 }, "the picker panel");
    assert.deepEqual(await app.invoke("restore_bar", { x: 60, y: 476 }), { ok: true, value: null });
    await barAt(app, { x: 120, y: 952, width: 1800, height: 128 }, "the bar back");
  });
});
