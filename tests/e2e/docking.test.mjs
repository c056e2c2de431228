// A bar docked at the top or bottom edge keeps its strip: the window manager stops maximised
// windows at it, and gives the strip back when the bar leaves the edge, shows a panel or the
// user turns the switch off.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { App, waitFor, sleep, xWindowInfo } from "./lib/harness.mjs";
import { startDisplay, barReady, barWindow, openSettings, closeSettings, click, keys, KEY, windowBecomes } from "./lib/page_helpers.mjs";
import { homeWithPosition, cleanUp, geometry } from "./lib/window_helpers.mjs";

const SCREEN = { width: 1920, height: 1080 };

/** The bar's partial strut as twelve numbers, or null when it has none. */
async function strut(display, id) {
  const out = await display.x("xprop", ["-id", id, "_NET_WM_STRUT_PARTIAL"]).catch(() => "");
  const m = out.match(/=\s*([\d, ]+)$/m);
  return m ? m[1].split(",").map((v) => Number(v.trim())) : null;
}

const top = (height, from, to) => [0, 0, height, 0, 0, 0, 0, 0, from, to, 0, 0];
const bottom = (height, from, to) => [0, 0, 0, height, 0, 0, 0, 0, 0, 0, from, to];

async function strutBecomes(display, id, want, what) {
  let last;
  try {
    return await waitFor(async () => {
      last = await strut(display, id);
      return JSON.stringify(last) === JSON.stringify(want) ? true : null;
    }, { what, timeoutMs: 8000 });
  } catch {
    assert.deepEqual(last, want, what);
  }
}

/**
 * Runs `action` while watching the bar's window, waits for the first event that shows the bar
 * settled (`settled`, a pattern over xev's output), then reads the strut at once and twice more
 * 50 ms apart: the strip must be reserved by one of those reads. A reservation restored on a
 * timer instead of on the window manager's answer comes later than that.
 */
async function strutPromptlyAfter(display, id, want, { events, settled }, action, what) {
  const watch = spawn("stdbuf", ["-oL", "xev", "-id", id, ...["property", ...events].flatMap((e) => ["-event", e])], {
    env: { ...process.env, ...display.env },
    stdio: ["ignore", "pipe", "ignore"],
  });
  let out = "";
  watch.stdout.on("data", (d) => (out += d));
  try {
    // A property set on the window shows once xev has selected the window's events.
    await waitFor(async () => {
      await display.x("xprop", ["-id", id, "-f", "ZB_WATCH", "8s", "-set", "ZB_WATCH", "ready"]);
      return out.includes("ZB_WATCH") ? true : null;
    }, { what: "xev watching the bar", intervalMs: 100 });
    out = "";
    await action();
    await waitFor(() => (settled.test(out) ? true : null), { what: `${what}: the bar settled`, intervalMs: 5 });
    const reads = [];
    for (let i = 0; i < 3; i++) {
      if (i) await sleep(50);
      reads.push(await strut(display, id));
      if (JSON.stringify(reads.at(-1)) === JSON.stringify(want)) return;
    }
    assert.fail(`${what}: the strut read right after the bar settled and twice more: ${JSON.stringify(reads)}`);
  } finally {
    watch.kill();
  }
}

/** A plain X client, maximised by the window manager; answers its X window id. */
async function maximisedClient(display, name) {
  const proc = spawn("xclock", ["-name", name, "-geometry", "200x200+700+400"], {
    env: { ...process.env, ...display.env },
    stdio: "ignore",
  });
  const id = await waitFor(async () => (await display.x("xdotool", ["search", "--name", `^${name}$`]).catch(() => "")).trim().split("\n")[0] || null, {
    what: `the ${name} window`,
  });
  await display.x("wmctrl", ["-i", "-r", id, "-b", "add,maximized_vert,maximized_horz"]);
  return { proc, id };
}

/** Waits until the client's bottom lies on the screen's bottom and its top satisfies `ok`. */
async function clientSpans(display, id, ok, what) {
  let last;
  try {
    return await waitFor(async () => {
      last = await xWindowInfo(display, id);
      return last.mapped && last.y + last.height === SCREEN.height && ok(last.y) ? last : null;
    }, { what, timeoutMs: 8000 });
  } catch {
    assert.fail(`${what}: the client is at ${JSON.stringify(last)}`);
  }
}

describe("the bar docked at the top edge", () => {
  let display, app, client;

  before(async () => {
    display = await startDisplay(SCREEN);
    const { home } = homeWithPosition("45 10");
    app = new App(display, { home });
    await app.start();
    await app.use("index.html");
    await barReady(app);
  });
  after(async () => {
    client?.proc.kill();
    await cleanUp({ display, app, home: app?.home });
  });

  test("reserves its strip, so a maximised window starts below the bar", async () => {
    const bar = await barWindow(app);
    assert.deepEqual([bar.x, bar.y, bar.width, bar.height], [60, 0, 1860, 64]);
    await strutBecomes(display, bar.id, top(64, 60, 1919), "the strip above the bar's bottom, over its width");
    client = await maximisedClient(display, "zb-maximised");
    // The window manager's title bar sits on the reserved strip's edge, the client below it.
    await clientSpans(display, client.id, (y) => y >= 64, "the maximised window below the bar");
  });

  test("dragged away from the edge it gives the strip back; docked again it takes it", async () => {
    const bar = await barWindow(app);
    assert.deepEqual(await app.windowOp("setLogicalPosition", 60, 400), { ok: true, value: null });
    await strutBecomes(display, bar.id, null, "no strip in the middle of the screen");
    await clientSpans(display, client.id, (y) => y < 64, "the maximised window at full height");
    assert.deepEqual(await app.windowOp("setLogicalPosition", 60, 0), { ok: true, value: null });
    await strutBecomes(display, bar.id, top(64, 60, 1919), "the strip back at the top");
    await clientSpans(display, client.id, (y) => y >= 64, "the maximised window below the bar again");
  });

  test("a panel reserves nothing; the way back reserves again", async () => {
    const bar = await barWindow(app);
    await openSettings(app);
    await strutBecomes(display, bar.id, null, "no strip while the settings panel is open");
    await closeSettings(app);
    await strutBecomes(display, bar.id, top(64, 60, 1919), "the strip back after the panel");
  });

  test("after a panel closes or the bar is brought back, the strip is reserved again as soon as the window manager has placed the bar", async () => {
    const bar = await barWindow(app);
    await strutBecomes(display, bar.id, top(64, 60, 1919), "the strip before the panels");
    const backAt64 = { events: ["structure"], settled: /ConfigureNotify event[^\n]*\n[^\n]*width 1860, height 64/ };
    const cases = [
      { what: "the settings panel", open: () => openSettings(app), close: () => click(app, "#modal-close"), settled: backAt64 },
      { what: "the picker", open: () => click(app, "#site-current"), close: () => click(app, "#picker-close"), settled: backAt64 },
      {
        what: "the bar shown again",
        open: () => app.invoke("minimize_window"),
        // A hidden window's strip counts for nothing, whatever its properties say.
        away: () => waitFor(async () => ((await app.window("main"))?.mapped === false ? true : null), { what: "the bar hidden" }),
        // A later run of the start-up routine maps the bar again without taking the keyboard.
        close: () => app.invoke("splash_done"),
        settled: { events: ["structure"], settled: /MapNotify event/ },
      },
      {
        what: "the results panel",
        open: async () => {
          await app.exec(`localStorage.setItem("zb-history", JSON.stringify(["alpha", "bravo"]))`);
          await click(app, "#search-input");
          await windowBecomes(app, { y: 0, width: 1860 }, "the panel's window");
          await waitFor(async () => ((await app.window("main")).height > 64 ? true : null), { what: "the panel grown below the strip" });
        },
        // The first Escape closes the panel; the box keeps the keyboard until the second.
        close: () => keys(app, KEY.Escape),
        settled: backAt64,
      },
    ];
    for (const c of cases) {
      await c.open();
      if (c.away) await c.away();
      else await strutBecomes(display, bar.id, null, `no strip while ${c.what} is away from the bar's place`);
      await strutPromptlyAfter(display, bar.id, top(64, 60, 1919), c.settled, c.close, c.what);
      assert.deepEqual(geometry(await barWindow(app)), { x: 60, y: 0, width: 1860, height: 64 }, `${c.what}: the bar kept at its edge`);
    }
    await keys(app, KEY.Escape);
  });

  test("the settings switch turns the reservation off and on, and is remembered", async () => {
    const bar = await barWindow(app);
    const flip = async () => {
      await openSettings(app);
      await click(app, "#reserve-edge-enable + .switch-slider");
      await closeSettings(app);
    };
    await flip();
    assert.equal(await app.exec(`return localStorage.getItem("zb-reserve-edge")`), "off");
    await strutBecomes(display, bar.id, null, "no strip with the switch off");
    await clientSpans(display, client.id, (y) => y < 64, "the maximised window at full height");
    await flip();
    assert.equal(await app.exec(`return localStorage.getItem("zb-reserve-edge")`), "on");
    await strutBecomes(display, bar.id, top(64, 60, 1919), "the strip with the switch on");
  });

  test("hidden, the bar leaves the whole screen to the others; shown again it reserves", async () => {
    const bar = await barWindow(app);
    assert.deepEqual(await app.invoke("minimize_window"), { ok: true, value: null });
    await clientSpans(display, client.id, (y) => y < 64, "the maximised window at full height while hidden");
    assert.deepEqual(await app.invoke("splash_done"), { ok: true, value: null });
    await barWindow(app);
    await strutBecomes(display, bar.id, top(64, 60, 1919), "the strip kept for the shown bar");
    await clientSpans(display, client.id, (y) => y >= 64, "the maximised window below the shown bar");
  });
});

describe("the bar docked at the bottom edge at GDK_SCALE=2", () => {
  let display, app;

  before(async () => {
    display = await startDisplay(SCREEN);
    const { home } = homeWithPosition("45 1000");
    app = new App(display, { home, scale: 2 });
    await app.start();
    await app.use("index.html");
    await barReady(app);
  });
  after(() => cleanUp({ display, app, home: app?.home }));

  test("reserves the bar's physical strip from the screen's bottom", async () => {
    const bar = await barWindow(app);
    assert.deepEqual([bar.x, bar.y, bar.width, bar.height], [120, 952, 1800, 128]);
    await strutBecomes(display, bar.id, bottom(128, 120, 1919), "128 physical pixels at the bottom");
  });
});
