// The bar's own moves under the window manager the run chooses (ZB_WM), with real keys and
// clicks: a fresh bar summoned by the global shortcut stays where it is docked, a click back in
// the box after starting a program starts nothing again, and a dragged bar stays wholly on its
// monitor and snaps to an edge. Each check is a cell added to this window manager's row of the
// desktops table (artifacts/desktops/), after the bottom-bar suite has written that row.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync, writeFileSync, readFileSync, existsSync, chmodSync } from "node:fs";
import { join } from "node:path";
import { makeHome, waitFor, sleep, artifactsDir, windowManager } from "../lib/harness.mjs";
import { startDisplay, startBar, xClick } from "../lib/page_helpers.mjs";
import { makeAppsTree } from "../lib/apps_tree.mjs";
import { cleanUp, geometry, gripOnScreen } from "../lib/window_helpers.mjs";

const SCREEN = { width: 1920, height: 1080 };
const BAR = { width: 1860, height: 64 };
const COLUMNS = ["shortcut keeps a fresh bar's place", "a click back in the box starts nothing", "a drag stays on the monitor and snaps"];

const lines = (file) => (existsSync(file) ? readFileSync(file, "utf8").split("\n").filter(Boolean) : []);

describe(`the bar's own moves under ${windowManager}`, () => {
  let display, app, homeInfo, tree, other, wmName = "";
  const cells = new Map(COLUMNS.map((c) => [c, "not run"]));
  const xdo = (...a) => display.x("xdotool", a.map(String));
  // A look at the X windows can miss the bar's while the machine is busy: looked at again.
  const barWindowNow = () => waitFor(() => app.window("main"), { what: "the bar's window" });
  const activeName = async () => (await xdo("getactivewindow", "getwindowname").catch(() => "")).trim();
  const box = () => app.exec(`return document.getElementById("search-input").value`);
  const middleOf = (css) =>
    app.exec(`const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];`, [css]);
  const cell = (column, body) =>
    test(column, async () => {
      cells.set(column, "fails");
      await body();
      cells.set(column, "yes");
    });
  /** The bar's places seen for `ms`, each as "x,y". */
  const placesFor = async (ms) => {
    const seen = new Set();
    for (const end = Date.now() + ms; Date.now() < end; await sleep(30)) {
      const w = await barWindowNow();
      seen.add(`${w.x},${w.y}`);
    }
    return [...seen];
  };

  before(async () => {
    display = await startDisplay(SCREEN);
    wmName = (await display.wmName()) || "";
    homeInfo = makeHome();
    tree = makeAppsTree(homeInfo, [{ id: "demo-term.desktop", name: "Demo Term", exec: "demo-term" }]);
    const term = join(homeInfo.home, "apps-bin", "demo-term");
    writeFileSync(term, `#!/bin/sh\nprintf 'demo-term\\n' >> '${tree.log}'\nexec xmessage -name demoterm -title demoterm -geometry 300x100+600+400 "demo term"\n`);
    chmodSync(term, 0o755);
    ({ app } = await startBar(display, { home: homeInfo, env: tree.env, args: ["--verbose"] }));
    other = spawn("xmessage", ["-name", "zbother", "-title", "zbother", "-geometry", "400x200+200+300", "another window"], {
      env: { ...process.env, ...display.env },
      stdio: "ignore",
    });
    await waitFor(async () => (await xdo("search", "--onlyvisible", "--classname", "zbother").catch(() => "")).trim() || null, { what: "the other window", timeoutMs: 15000 });
    await app.pastStartupFallback();
  });

  after(async () => {
    other?.kill();
    await xdo("search", "--classname", "demoterm").then((ids) => Promise.all(ids.split("\n").filter(Boolean).map((id) => xdo("windowkill", id).catch(() => {})))).catch(() => {});
    // The bottom-bar suite writes this window manager's row first; these cells join it.
    const dir = join(artifactsDir, "desktops");
    const file = join(dir, `${windowManager}.json`);
    mkdirSync(dir, { recursive: true });
    const row = existsSync(file) ? JSON.parse(readFileSync(file, "utf8")) : { wm: windowManager, wmName, cells: {} };
    Object.assign(row.cells, Object.fromEntries(cells));
    writeFileSync(file, JSON.stringify(row, null, 2) + "\n");
    console.log(`desktops: ${windowManager} (${wmName}): ${COLUMNS.map((c) => `${c}: ${cells.get(c)}`).join(" | ")}`);
    await cleanUp({ display, app, home: homeInfo?.home });
  });

  cell(COLUMNS[0], async () => {
    const start = geometry(await barWindowNow());
    assert.deepEqual(start, { x: 0, y: 0, ...BAR });
    const otherId = (await xdo("search", "--onlyvisible", "--classname", "zbother")).trim().split("\n")[0];
    await xdo("windowactivate", otherId).catch(() => {});
    await waitFor(async () => (await activeName()) === "zbother" || null, { what: "the other window active" });
    await xdo("key", "--clearmodifiers", "ctrl+alt+z");
    assert.deepEqual(await placesFor(1500), ["0,0"], "the bar stays docked at the top edge");
    await waitFor(async () => (await activeName()) === "Zibrel Toolbar" || null, { what: "the bar active" });
    await xdo("type", "--delay", "40", "demo term");
    await waitFor(async () => (await box()) === "demo term", { what: "the keys in the box" });
  });

  cell(COLUMNS[1], async () => {
    if ((await box()) !== "demo term") {
      await xClick(app, ...(await middleOf("#search-input")));
      await xdo("key", "ctrl+a", "BackSpace");
      await xdo("type", "--delay", "40", "demo term");
    }
    await waitFor(() => app.exec(`const list = document.getElementById("search-results");
      const r = list && list.getAttribute("aria-busy") === "false" ? list.querySelector("[role=option]") : null;
      return r && r.textContent === "Demo Term"`), { what: "the program as the first row" });
    await xdo("keydown", "Return");
    await sleep(120);
    await xdo("keyup", "Return");
    await waitFor(() => lines(tree.log).length === 1 || null, { what: "the program started" });
    await waitFor(async () => (await activeName()) === "demoterm" || null, { what: "the started program's window active" });
    await xClick(app, ...(await middleOf("#search-input")));
    await waitFor(async () => (await activeName()) === "Zibrel Toolbar" || null, { what: "the bar active after the click" });
    await sleep(1500);
    assert.equal(lines(tree.log).length, 1, "the click started nothing");
    await xdo("key", "ctrl+a", "BackSpace", "Escape");
  });

  cell(COLUMNS[2], async () => {
    const inside = (w) => w.x >= 0 && w.y >= 0 && w.x + w.width <= SCREEN.width && w.y + w.height <= SCREEN.height;
    const cases = [
      // [where the pointer goes, from the grip's middle; where the bar is left]
      [() => ({ dx: 700, dy: 500 }), { x: 60, y: 500 }],
      [(g) => ({ dx: 2 - g.cx, dy: SCREEN.height - 5 - g.cy }), { x: 0, y: 1016 }],
      [() => ({ dx: 0, dy: -990 }), { x: 0, y: 0 }],
    ];
    for (const [to, place] of cases) {
      const grip = await gripOnScreen(app);
      const travel = to(grip);
      const seen = [];
      await xdo("mousemove", grip.cx, grip.cy);
      await sleep(100);
      await xdo("mousedown", 1);
      await sleep(150);
      for (let i = 1; i <= 8; i++) {
        if (i === 8) await sleep(250);
        await xdo("mousemove", grip.cx + Math.round((travel.dx * i) / 8), grip.cy + Math.round((travel.dy * i) / 8));
        await sleep(60);
        seen.push(geometry(await barWindowNow()));
      }
      await xdo("mouseup", 1);
      assert.deepEqual(seen.filter((w) => !inside(w)), [], `dragged to ${JSON.stringify(place)}: always wholly on the monitor`);
      let last = null;
      await waitFor(async () => {
        last = geometry(await barWindowNow());
        return JSON.stringify(last) === JSON.stringify({ ...place, ...BAR }) || null;
      }, { what: `the bar left at ${JSON.stringify(place)}` }).catch((e) => {
        throw new Error(`${e.message}: at ${JSON.stringify(last)} after ${JSON.stringify(seen)}`);
      });
      const file = join(homeInfo.env.XDG_CONFIG_HOME, "com.zibrel.toolbar", "bar_pos.txt");
      await waitFor(() => (existsSync(file) && readFileSync(file, "utf8") === `${place.x} ${place.y}`) || null, { what: `${JSON.stringify(place)} stored` });
    }
  });
});
