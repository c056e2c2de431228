// The bar docked at the bottom edge under the window manager the run chooses (ZB_WM: openbox,
// mutter, mutter-wayland, xfwm4, kwin), as a person uses it: it keeps its stored place and its
// strip, gets both back after a panel and after the global shortcut, takes every key typed right
// after the shortcut, lets its results panel's rows be clicked, and never shows a black frame.
// Each check is one cell of a table printed at the end and written to artifacts/desktops/, which
// the test command gathers into one table of every window manager.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor, sleep, artifactsDir, windowManager } from "../lib/harness.mjs";
import { startDisplay, startBar, openSettings, closeSettings, xClick, windowBecomes } from "../lib/page_helpers.mjs";
import { barAt, cleanUp, geometry, homeWithPosition } from "../lib/window_helpers.mjs";
import { blackFrames, blackOnScreen } from "../lib/frames.mjs";

const SCREEN = { width: 1920, height: 1080 };
// Stored at "45 1000", the bar snaps to the bottom edge: the monitor's width less 60, centred.
const PLACE = { x: 60, y: 1016, width: 1860, height: 64 };
const STRIP = [0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 60, 1919];
const DELAYS = [0, 100, 300];
// The window managers that keep a reservation, or leave a window in its own, only for a dock.
const DOCK_ONLY = ["mutter", "mutter-wayland", "kwin"];
// Rows across the bar's strip, read on the screen for black.
const STRIP_ROWS = [8, 32, 56].map((dy) => ({ name: `the strip's row ${dy}`, x: PLACE.x, y: PLACE.y + dy, width: PLACE.width, height: 1 }));
// XWayland's root window is no picture of the screen, which mutter composes itself.
const SCREEN_READABLE = windowManager !== "mutter-wayland";
// A bare mutter Wayland session binds no keys for its programs: no portal with global shortcuts
// (GNOME 43) and no GNOME settings daemon to run a custom shortcut. An X key grab there would only
// see keys meant for XWayland's own windows, so a "yes" would measure a session nobody runs.
const NO_SHORTCUT = windowManager === "mutter-wayland" ? "a bare mutter Wayland session cannot bind the shortcut" : undefined;

// What the bar still does wrong under a window manager, found by this suite: run, printed in the
// table, and left out of the run's verdict until mended. None today.
const KNOWN = {};

const COLUMNS = [
  "stored place kept",
  "strip reserved",
  "strip back after a panel",
  "strip back after the shortcut",
  ...DELAYS.map((d) => `shortcut + typing at ${d} ms`),
  "panel clicks reach the rows",
  "no black frame",
  "no black frame as the panel closes",
];

/** The bar's partial strut as twelve numbers, or null when it has none. */
async function strut(display, id) {
  const out = await display.x("xprop", ["-id", id, "_NET_WM_STRUT_PARTIAL"]).catch(() => "");
  const m = out.match(/=\s*([\d, ]+)$/m);
  return m ? m[1].split(",").map((v) => Number(v.trim())) : null;
}

/** The work area the window manager announces for the first desktop: [x, y, width, height]. */
async function workArea(display) {
  const out = await display.x("xprop", ["-root", "_NET_WORKAREA"]).catch(() => "");
  const m = out.match(/=\s*([\d, ]+)$/m);
  return m ? m[1].split(",").slice(0, 4).map((v) => Number(v.trim())) : null;
}

/**
 * Waits until the bar sits at its place with its strip set, and the window manager keeps that
 * strip for it (its work area ends at the bar's top); fails with what was last seen.
 */
async function docked(app, what) {
  let last;
  try {
    await waitFor(async () => {
      const w = await app.window("main");
      last = { bar: geometry(w), mapped: w?.mapped, strut: w && (await strut(app.display, w.id)), workArea: await workArea(app.display) };
      return w?.mapped &&
        JSON.stringify(last.bar) === JSON.stringify(PLACE) &&
        JSON.stringify(last.strut) === JSON.stringify(STRIP) &&
        JSON.stringify(last.workArea) === JSON.stringify([0, 0, SCREEN.width, PLACE.y])
        ? true
        : null;
    }, { what, timeoutMs: 8000 });
  } catch {
    assert.fail(`${what}: ${JSON.stringify(last)}`);
  }
}

/**
 * Points across the middle of the strip in a dump of the bar's window, which the results panel
 * cuts to the strip and the panel: outside them a dump shows nothing.
 */
function stripPoints(width, height, dumped, after) {
  // Resized during the dump, its pixels are real only from the top-left of the smaller size;
  // the strip, anchored at the bottom, is then not in it.
  if (dumped.height !== after.height) return [];
  return [0.05, 0.3, 0.5, 0.7, 0.95].map((fx) => [Math.floor(width * fx), height - PLACE.height / 2]);
}

/** The window manager's active window, as a number. */
async function activeWindow(display) {
  const out = await display.x("xprop", ["-root", "_NET_ACTIVE_WINDOW"]);
  const m = out.match(/window id # (0x[0-9a-f]+)/i);
  return m ? Number(m[1]) : 0;
}

async function activate(display, id, what) {
  await display.x("xdotool", ["windowactivate", String(id)]).catch(() => {});
  await waitFor(async () => ((await activeWindow(display)) === Number(id) ? true : null), { what, timeoutMs: 8000 });
}

/**
 * Waits until the window manager names the bar the active window; fails with what the X server,
 * the window manager and the program said meanwhile: the keyboard's focus, the bar's state
 * (mutter marks a refused activation as demanding attention) and the program's log of the
 * shortcut's presses.
 */
async function barActive(app, id, what) {
  try {
    await waitFor(async () => ((await activeWindow(app.display)) === Number(id) ? true : null), { what });
  } catch (e) {
    const focus = await app.display.x("xdotool", ["getwindowfocus"]).catch((err) => String(err));
    const state = await app.display.x("xprop", ["-id", String(id), "_NET_WM_STATE"]).catch((err) => String(err));
    const presses = app.proc.out.stderr.split("\n").filter((l) => /shortcut|activ/i.test(l)).slice(-6);
    assert.fail(`${e.message}; active window ${await activeWindow(app.display)}, keyboard focus ${focus.trim()}, ` +
      `bar ${id} ${state.trim()}; program: ${presses.join(" | ") || "(no press logged)"}`);
  }
}

/** A plain X client window that takes the keyboard when activated. */
async function otherWindow(display) {
  const child = spawn("xmessage", ["-name", "zbother", "-geometry", "400x200+200+300", "another window"], {
    env: { ...process.env, ...display.env },
    stdio: "ignore",
  });
  const id = await waitFor(
    async () => (await display.x("xdotool", ["search", "--onlyvisible", "--classname", "zbother"]).catch(() => "")).split("\n")[0].trim() || null,
    { what: "the other window", timeoutMs: 15000 },
  );
  return { child, id: Number(id) };
}

const boxValue = (app) => app.exec(`return document.getElementById("search-input").value`);
const middleOf = (app, css) =>
  app.exec(`const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];`, [css]);

/**
 * A real click in the search box; the pointer is then put away in the screen's corner, off the
 * strip that is read for black, and so that the next click moves it (`xdotool mousemove --sync`
 * to where the pointer already is waits for a motion that never comes).
 */
async function clickBox(app) {
  await xClick(app, ...(await middleOf(app, "#search-input")));
  await app.display.x("xdotool", ["mousemove", "0", "0"]);
}

/** Closes whatever the box opened and waits for the bar docked again. */
async function backToBar(app, what) {
  await app.display.x("xdotool", ["key", "Escape", "Escape"]);
  await docked(app, what);
}

describe(`the bar at the bottom edge under ${windowManager}`, () => {
  let display, app, browser, other;
  const cells = new Map(COLUMNS.map((c) => [c, "not run"]));
  let wmName = "";

  /** A test whose outcome is one cell of the table; a known fault of the bar's is run and shown
   *  in the table all the same, without failing the run. `skip` says why a cell cannot be
   *  measured here. */
  const cell = (column, body, { skip } = {}) => {
    const known = KNOWN[windowManager]?.[column];
    if (skip) cells.set(column, `not measured: ${skip}`);
    return test(column, skip ? { skip } : known ? { todo: known } : {}, async () => {
      cells.set(column, known ? "fails (known)" : "fails");
      await body();
      cells.set(column, "yes");
    });
  };

  before(async () => {
    display = await startDisplay(SCREEN);
    wmName = (await display.wmName()) || "";
    const { home } = homeWithPosition("45 1000");
    // --verbose: the program logs each press of the global shortcut, which a failure shows.
    ({ app, browser } = await startBar(display, { home, args: ["--verbose"] }));
    other = await otherWindow(display);
  });

  after(async () => {
    other?.child.kill();
    const row = { wm: windowManager, wmName, cells: Object.fromEntries(cells) };
    const dir = join(artifactsDir, "desktops");
    mkdirSync(dir, { recursive: true });
    writeFileSync(join(dir, `${windowManager}.json`), JSON.stringify(row, null, 2) + "\n");
    console.log(`desktops: ${windowManager} (${wmName}): ${COLUMNS.map((c) => `${c}: ${cells.get(c)}`).join(" | ")}`);
    await cleanUp({ display, app, home: app?.home });
  });

  test("the log says once what the bar does differently under this window manager", async () => {
    const lines = app.proc.out.stderr.split("\n").filter((l) => /dock|places windows itself|keyboard back/.test(l));
    if (DOCK_ONLY.includes(windowManager)) {
      assert.equal(lines.length, 1, lines.join("\n"));
      assert.match(lines[0], new RegExp(`the window manager ${wmName} keeps its own strip only for a dock window`));
    } else {
      assert.deepEqual(lines, []);
    }
  });

  cell("stored place kept", async () => {
    await barAt(app, PLACE, "the bar at its stored place, snapped to the bottom edge");
  });

  cell("strip reserved", async () => {
    await docked(app, "the strip below the bar kept by the window manager");
  });

  cell("strip back after a panel", async () => {
    for (let round = 0; round < 2; round++) {
      await openSettings(app);
      await closeSettings(app);
      await docked(app, `the bar and its strip back after the settings panel (round ${round})`);
    }
  });

  cell("strip back after the shortcut", async () => {
    const bar = await app.window("main");
    for (let round = 0; round < 2; round++) {
      await activate(display, other.id, "the other window active");
      await display.x("xdotool", ["key", "--clearmodifiers", "ctrl+alt+z"]);
      await barActive(app, bar.id, `the bar active after the shortcut (round ${round})`);
      // The cursor in the box opens the results panel; Escape closes it.
      await waitFor(async () => ((await app.exec(`return document.activeElement.id`)) === "search-input" ? true : null), { what: "the box focused" });
      await backToBar(app, `the bar and its strip back after the shortcut (round ${round})`);
      // A window manager that re-checks the bar's place late would move it now.
      await sleep(1500);
      await docked(app, `the bar and its strip still there a while later (round ${round})`);
    }
  }, { skip: NO_SHORTCUT });

  for (const delay of DELAYS) {
    cell(`shortcut + typing at ${delay} ms`, async () => {
      for (let round = 0; round < 3; round++) {
        await app.exec(`document.getElementById("search-input").value = "earlier words"`);
        await activate(display, other.id, "the other window active");
        await display.x("xdotool", ["key", "--clearmodifiers", "ctrl+alt+z"]);
        if (delay) await sleep(delay);
        await display.x("xdotool", ["type", "--delay", "40", "xterm"]);
        // The shortcut selects the box's text: what is typed replaces it, every key of it.
        let got;
        await waitFor(async () => ((got = await boxValue(app)) === "xterm" ? true : null), {
          what: `the typed keys in the box (round ${round})`,
          timeoutMs: 4000,
        }).catch(() => {});
        assert.equal(got, "xterm", `keys typed ${delay} ms after the shortcut (round ${round})`);
        await waitFor(async () => ((await app.window("main")).height > PLACE.height ? true : null), {
          what: `the results panel opened by the typing (round ${round})`,
        });
        await backToBar(app, `the bar docked after the typing (round ${round})`);
      }
    }, { skip: NO_SHORTCUT });
  }

  cell("panel clicks reach the rows", async () => {
    // The box emptied, the panel lists the history.
    await app.exec(`localStorage.setItem("zb-history", JSON.stringify(["alpha", "bravo"])); document.getElementById("search-input").value = ""`);
    const searched = browser.urls().length;
    await clickBox(app);
    // Above a bottom bar the panel grows upwards: the window's bottom stays on the bar's.
    let seen;
    const grown = await waitFor(async () => {
      const w = await app.window("main");
      const page = await app.exec(`return { inner: innerHeight, rows: [...document.querySelectorAll("#search-history .history-item")].map((r) => r.textContent.trim()) }`);
      seen = { window: geometry(w), ...page };
      return w.height > PLACE.height && w.y + w.height === PLACE.y + PLACE.height && page.inner === w.height && page.rows.length >= 2 ? w : null;
    }, { what: "the history rows above the bar" }).catch(() => assert.fail(`the history rows above the bar: ${JSON.stringify(seen)}`));
    assert.equal(grown.x, PLACE.x);
    mkdirSync(join(artifactsDir, "desktops"), { recursive: true });
    await display.screenshot(`desktops/${windowManager}-panel.png`).catch(() => {});
    await display.x("import", ["-window", String(grown.id), join(artifactsDir, "desktops", `${windowManager}-panel-window.png`)]).catch(() => {});
    const [x, y] = await app.exec(`const r = document.querySelectorAll("#search-history .history-item")[1].getBoundingClientRect(); return [r.left + 30, r.top + r.height / 2];`);
    await xClick(app, x, y);
    const url = await waitFor(() => browser.urls()[searched], { what: "the clicked row searched" });
    assert.match(url, /bravo/);
    await backToBar(app, "the bar docked after the row's search");
  });

  cell("no black frame", async () => {
    const bar = await app.window("main");
    const openResults = async () => {
      await clickBox(app);
      return windowBecomes(app, { x: PLACE.x, width: PLACE.width }, "the results panel");
    };
    // The results panel's window is cut to the strip and the panel: outside them a dump shows
    // nothing. There the bar's strip at the bottom and the panel's middle are read.
    await openResults();
    const [px, py] = await app.exec(`const r = document.getElementById("search-history").getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];`);
    await backToBar(app, "the bar back from the results panel");
    const inShape = (width, height, dumped, after) => {
      const points = stripPoints(width, height, dumped, after);
      if (points.length && height > PLACE.height) points.push([Math.floor(px), Math.floor(py)]);
      return points;
    };
    const steps = [
      ["settings opened", () => openSettings(app)],
      ["settings closed", () => closeSettings(app)],
      ["results panel opened", openResults, inShape, true],
    ];
    const black = [];
    for (const [what, step, points, screen] of steps) {
      // On an X server of its own the screen is read too: under a compositing manager it is what
      // a person sees, where the window's dump is only the window's own pixmap. The strip is the
      // bar's all along while the results panel opens (the settings move the window).
      const onScreen = screen && SCREEN_READABLE ? blackOnScreen(display, STRIP_ROWS, 2500, `${what}, on screen`) : [];
      const [found, seen] = await Promise.all([blackFrames(display, bar.id, 2500, what, points ? { points } : {}), onScreen, sleep(60).then(step)]);
      black.push(...found, ...seen);
    }
    await backToBar(app, "the bar back from the results panel");
    assert.deepEqual(black, []);
  });

  // Read apart from the rest, on the screen: the fault it finds is known under three window managers.
  cell("no black frame as the panel closes", async () => {
    // Only the screen tells here: the window's own pixmap loses the strip under every window
    // manager, and mutter shows the frame drawn before until the page has painted again.
    const black = [];
    for (let round = 0; round < 3; round++) {
      await clickBox(app);
      await waitFor(async () => {
        const w = await app.window("main");
        return w.height > PLACE.height && w.y + w.height === PLACE.y + PLACE.height ? true : null;
      }, { what: `the results panel open above the bar (round ${round})` });
      const what = `results panel closed (round ${round})`;
      const [seen] = await Promise.all([
        blackOnScreen(display, STRIP_ROWS, 1500, `${what}, on screen`),
        sleep(60).then(() => backToBar(app, "the bar back from the results panel")),
      ]);
      black.push(...seen);
    }
    assert.deepEqual(black, []);
  }, { skip: SCREEN_READABLE ? undefined : "XWayland's root window is no picture of the screen" });
});

// GNOME's Wayland session as the program meets it: WAYLAND_DISPLAY names mutter's socket, which
// offers no layer-shell, so the bar goes through XWayland and the global shortcut through the
// desktop portal (absent here, as in GNOME 43).
describe("the bar at the bottom edge in mutter's Wayland session, told it is one", { skip: windowManager !== "mutter-wayland" }, () => {
  let display, app;
  before(async () => {
    display = await startDisplay(SCREEN);
    const { home } = homeWithPosition("45 1000");
    // The session's clients see its Wayland socket beside XWayland's display.
    const session = Object.assign(Object.create(display), { env: { ...display.env, WAYLAND_DISPLAY: display.wayland, XDG_SESSION_TYPE: "wayland" } });
    ({ app } = await startBar(session, { home }));
  });
  after(() => cleanUp({ display, app, home: app?.home }));

  test("keeps its place and its strip through XWayland, and the log says once that the keyboard cannot be given back", async () => {
    await docked(app, "the bar and its strip");
    const lines = app.proc.out.stderr.split("\n").filter((l) => /keyboard back/.test(l));
    assert.equal(lines.length, 1, app.proc.out.stderr);
    assert.match(lines[0], /dock window.*second press cannot give the keyboard back/);
  });
});
