// The results panel in the real program: the window grows to hold it (down from a bar at the
// top, up from a bar at the bottom, the strip kept at its row) and goes back exactly; clicks
// beside it reach the window below; installed applications from a temporary tree; the history
// by keyboard.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { App, waitFor, sleep } from "./lib/harness.mjs";
import { startDisplay, registerBrowser, barReady, barWindow, reloadWith, click, type, keys, KEY, store, xClick, screenshotShowing } from "./lib/page_helpers.mjs";
import { homeWithPosition, cleanUp, geometry, barAt, pageSettled } from "./lib/window_helpers.mjs";
import { makeAppsTree } from "./lib/apps_tree.mjs";

const DOWN = "\uE015";
const UP = "\uE013";
const SHIFT = "\uE008";
const DELETE = "\uE017";

const ENTRIES = [
  { id: "zb-calculator.desktop", name: "Zibtest Calculator", exec: "zb-calc-standin", icon: "zb-calc" },
  { id: "zb-notes.desktop", name: "Zibtest Notes", exec: "zb-notes-standin", icon: "zb-notes" },
  { id: "zb-hidden.desktop", name: "Zibtest Hidden Calculator", exec: "zb-hidden-standin", icon: "zb-calc", extra: "NoDisplay=true\n" },
];

function zombiesOf(pid) {
  let n = 0;
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const [state, ppid] = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (state === "Z" && Number(ppid) === pid) n++;
    } catch {
      /* gone */
    }
  }
  return n;
}

const rowsNow = (app) =>
  app.exec(`return [...document.querySelectorAll('#search-history [role="option"]')].map((r) => r.textContent)`);

async function panelShown(app, what = "the panel and its grown window", scale = 1) {
  return waitFor(
    async () => {
      const w = await app.window("main");
      if (!w || w.height <= 64 * scale) return null;
      const page = await app.exec(`
        const d = document.getElementById("search-history").getBoundingClientRect();
        const bar = document.querySelector(".bar").getBoundingClientRect();
        return { shown: d.height > 0, top: d.top, bottom: d.bottom, left: d.left, right: d.right,
                 barTop: bar.top, vw: innerWidth, vh: innerHeight };`);
      if (!page.shown || page.vh * scale !== w.height) return null;
      return { w, page };
    },
    { what, timeoutMs: 8000 },
  );
}

/** Waits until the screen shows the panel's own background inside its padding (the dark
 * theme's soft background), and keeps that screenshot. */
async function panelPainted(app, name, scale = 1) {
  const w = await app.window("main");
  const [x, y] = await app.exec(`const d = document.getElementById("search-history").getBoundingClientRect(); return [d.left + 3, d.top + d.height / 2];`);
  await screenshotShowing(app.display, name, [w.x + Math.round(x * scale), w.y + Math.round(y * scale)], [34, 22, 51], 8);
}

/** Gives the bar the window manager's focus, then the box: as a user's click on the box does. */
async function focusBox(app) {
  const w = await app.window("main");
  await app.display.x("xdotool", ["windowactivate", "--sync", w.id]).catch(() => {});
  await app.exec(`const i = document.getElementById("search-input"); i.blur(); i.value = "";`);
  await click(app, "#search-input");
}

describe("the results panel", () => {
  let display, app, home, positionFile, browser, tree;

  before(async () => {
    display = await startDisplay({ width: 1920, height: 1080 });
    ({ home, file: positionFile } = homeWithPosition("0 0"));
    browser = registerBrowser(home);
    tree = makeAppsTree(home, ENTRIES);
    app = new App(display, { home, env: tree.env });
    await app.start();
    await app.use("index.html");
    await barReady(app);
    await barWindow(app);
    await pageSettled(app);
    await app.exec(`localStorage.setItem("zb-history", JSON.stringify(["alpha", "bravo", "charlie"]))`);
  });
  after(() => cleanUp({ display, app, home: app?.home }));

  test("opening down: the panel lies inside the grown window, its rows take clicks, and the bar goes back exactly", async () => {
    const before_ = await barAt(app, { x: 0, y: 0, width: 1860, height: 64 });
    await focusBox(app);
    const { w, page } = await panelShown(app);
    await panelPainted(app, "results-panel-down.png");
    assert.equal(w.x, 0);
    assert.equal(w.y, 0, "the strip stays where it was");
    assert.equal(page.barTop, 0);
    assert.ok(page.top >= 64 - 8 && page.bottom <= page.vh && page.left >= 0 && page.right <= page.vw, JSON.stringify(page));
    assert.deepEqual(await rowsNow(app), ["alpha", "bravo", "charlie"]);
    // A real click on the second row searches it.
    const row = await app.exec(`const r = document.querySelectorAll('#search-history .history-item')[1].getBoundingClientRect(); return [r.left + 30, r.top + r.height / 2];`);
    await xClick(app, row[0], row[1]);
    assert.equal(await browser.nth(1), "https://www.google.com/search?q=bravo");
    await barAt(app, geometry(before_), "the bar back after the click");
    assert.equal(readFileSync(positionFile, "utf8"), "0 0");
  });

  test("a click beside the panel reaches the window underneath", async () => {
    const xev = spawn("stdbuf", ["-oL", "xev", "-geometry", "200x200+1500+90", "-event", "button"], {
      env: { ...process.env, ...display.env },
      stdio: ["ignore", "pipe", "ignore"],
    });
    let out = "";
    xev.stdout.on("data", (d) => (out += d));
    try {
      await sleep(800);
      await focusBox(app);
      const { w, page } = await panelShown(app);
      assert.ok(w.height > 190, `the grown window covers the spot: ${w.height}`);
      assert.ok(page.right < 1500, "the spot lies beside the panel");
      // Inside the other window's own area, below the frame the window manager gives it.
      await display.x("xdotool", ["mousemove", "--sync", "1600", "180"]);
      await display.x("xdotool", ["click", "1"]);
      await waitFor(() => out.includes("ButtonPress"), { what: "the click at the window below", timeoutMs: 5000 });
    } finally {
      xev.kill();
    }
    // Closed from the box for the next test.
    await focusBox(app);
    await keys(app, KEY.Escape);
    await barAt(app, { x: 0, y: 0, width: 1860, height: 64 }, "the bar back after Escape");
  });

  test("opening up from the bottom edge: the strip keeps its pixel row; Escape, Escape puts the bar back and leaves the box", async () => {
    try {
      assert.deepEqual(await app.invoke("restore_bar", { x: 60, y: 1016 }), { ok: true, value: null });
      const before_ = await barAt(app, { x: 60, y: 1016, width: 1860, height: 64 });
      await focusBox(app);
      const { w, page } = await panelShown(app, "the panel above the strip");
      await panelPainted(app, "results-panel-up.png");
      assert.equal(w.y + w.height, 1080);
      assert.ok(w.y < 1016);
      assert.equal(w.y + page.barTop, 1016, "the strip is drawn at its old row");
      // Attached to the search group, which sits in the middle of the strip.
      assert.ok(page.bottom <= page.barTop + 32 && page.top >= 0, JSON.stringify(page));
      await keys(app, KEY.Escape);
      await barAt(app, geometry(before_), "the bar back after Escape");
      assert.equal(await app.exec(`return document.activeElement === document.getElementById("search-input")`), true);
      await keys(app, KEY.Escape);
      await waitFor(() => app.exec(`return document.activeElement !== document.getElementById("search-input")`), { what: "the box left" });
      assert.equal(readFileSync(positionFile, "utf8"), "0 0", "the stored position is never touched");
    } finally {
      await keys(app, KEY.Escape, KEY.Escape);
      await app.invoke("restore_bar", { x: 0, y: 0 });
    }
    await barAt(app, { x: 0, y: 0, width: 1860, height: 64 });
  });

  test("over a coloured desktop with no compositing manager, only the strip and the panel show; typing a word resizes the window once", async () => {
    const desktop = [58, 123, 213];
    await display.x("hsetroot", ["-solid", "#3a7bd5"]);
    assert.deepEqual(await app.invoke("restore_bar", { x: 60, y: 1016 }), { ok: true, value: null });
    await barAt(app, { x: 60, y: 1016, width: 1860, height: 64 });
    const id = (await app.window("main")).id;
    // Every size the X server gives the bar's window, as the window manager sets it.
    const watch = spawn("stdbuf", ["-oL", "xev", "-id", id, "-event", "structure"], {
      env: { ...process.env, ...display.env },
      stdio: ["ignore", "pipe", "ignore"],
    });
    let out = "";
    watch.stdout.on("data", (d) => (out += d));
    try {
      await sleep(500);
      await focusBox(app);
      await panelShown(app, "the panel above the strip");
      // A word typed with real keys while the applications and the history answer.
      await display.x("xdotool", ["type", "--delay", "80", "zibtest ca"]);
      await waitFor(() => app.exec(`return document.getElementById("search-input").value === "zibtest ca" && document.querySelectorAll("#search-history .result-app").length === 1`), { what: "the typed word's rows" });
      await panelPainted(app, "results-panel-shaped.png");
      const w = await app.window("main");
      const panel = await app.exec(`const d = document.getElementById("search-history").getBoundingClientRect(); return [d.left, d.top, d.right, d.bottom];`);
      const [left, top, right, bottom] = [w.x + panel[0], w.y + panel[1], w.x + panel[2], w.y + panel[3]];
      const file = await display.screenshot("results-panel-shaped.png");
      const rgb = execFileSync("convert", [file, "-depth", "8", "rgb:-"], { maxBuffer: 64 << 20 });
      const at = (x, y) => [...rgb.subarray((y * 1920 + x) * 3, (y * 1920 + x) * 3 + 3)];
      const wrong = [];
      // Every spot of the grown window outside the strip and the panel's box shows the desktop.
      for (let y = w.y; y < 1016; y += 7)
        for (let x = w.x; x < w.x + w.width; x += 13) {
          if (x >= left - 1 && x <= right + 1 && y >= top - 1 && y <= bottom + 1) continue;
          const got = at(x, y);
          if (got.some((c, i) => Math.abs(c - desktop[i]) > 2)) wrong.push(`${x},${y}=${got}`);
        }
      assert.deepEqual(wrong.slice(0, 10), [], `${wrong.length} spots beside the panel are not the desktop`);
      // And the panel itself is drawn, not the desktop through it.
      assert.notDeepEqual(at(Math.round((left + right) / 2), Math.round(bottom - 4)), desktop);
      const heights = [...out.matchAll(/ConfigureNotify event.*?width (\d+), height (\d+)/gs)].map((m) => Number(m[2]));
      const changes = heights.filter((h, i) => i === 0 || h !== heights[i - 1]);
      assert.ok(changes.length >= 1 && changes.length <= 2, `sizes while opening and typing: ${changes.join(" → ")}`);
      assert.equal(changes.at(-1), w.height, "the window grew once and kept its size while the rows changed");
    } finally {
      watch.kill();
      await keys(app, KEY.Escape, KEY.Escape);
      await app.invoke("restore_bar", { x: 0, y: 0 });
      await display.x("hsetroot", ["-solid", "#000000"]);
    }
    await barAt(app, { x: 0, y: 0, width: 1860, height: 64 });
  });

  test("history by keyboard: Down, Down, Enter searches the second entry; Shift+Delete removes the highlighted one", async () => {
    await app.exec(`localStorage.setItem("zb-history", JSON.stringify(["alpha", "bravo", "charlie"]))`);
    await focusBox(app);
    await panelShown(app);
    await keys(app, DOWN, DOWN, KEY.Enter);
    assert.equal(await browser.nth(2), "https://www.google.com/search?q=bravo");
    await barAt(app, { x: 0, y: 0, width: 1860, height: 64 });

    await focusBox(app);
    await panelShown(app);
    await keys(app, DOWN, DOWN, DOWN, UP);
    assert.equal(await app.exec(`return document.getElementById(document.getElementById("search-input").getAttribute("aria-activedescendant")).textContent`), "alpha");
    await app.wd("POST", "/actions", {
      actions: [{ type: "key", id: "keyboard", actions: [
        { type: "keyDown", value: SHIFT }, { type: "keyDown", value: DELETE },
        { type: "keyUp", value: DELETE }, { type: "keyUp", value: SHIFT }] }],
    });
    await app.wd("DELETE", "/actions", undefined, false);
    assert.deepEqual(JSON.parse((await store(app))["zb-history"]), ["bravo", "charlie"]);
    assert.deepEqual(await rowsNow(app), ["bravo", "charlie"]);
    await keys(app, KEY.Escape, KEY.Escape);
  });

  test("applications: a part of a name shows it first with its icon; Down + Enter starts it; NoDisplay never shows", async () => {
    await focusBox(app);
    await type(app, "#search-input", "Zibtest calc");
    const apps = await waitFor(
      async () => {
        const r = await app.exec(`return [...document.querySelectorAll("#search-history .result-app")].map((row) => {
          const img = row.querySelector("img");
          return [row.textContent, img.src.slice(0, 22), img.naturalWidth, img.complete];
        });`);
        return r.length && r[0][3] ? r : null;
      },
      { what: "application rows" },
    );
    assert.deepEqual(apps, [["Zibtest Calculator", "data:image/png;base64,", 32, true]]);
    await panelPainted(app, "results-panel-apps.png");
    const rows = await rowsNow(app);
    assert.equal(rows[0], "Rechercher Zibtest calc sur Google");
    assert.ok(!rows.some((r) => r.includes("Hidden")), rows.join(" | "));
    await keys(app, DOWN, KEY.Enter);
    await waitFor(() => readFileSync(tree.log, "utf8").includes("zb-calc-standin"), { what: "the stand-in started", timeoutMs: 8000 }).catch(() => {});
    assert.equal(readFileSync(tree.log, "utf8"), "zb-calc-standin\t\n", "started once, with no argument");
    // The started program is not left behind as a zombie of the bar.
    await waitFor(() => zombiesOf(app.pid) === 0, { what: "no zombie child", timeoutMs: 5000 });
    await barAt(app, { x: 0, y: 0, width: 1860, height: 64 });
  });

  test("the host refuses an id no search answers, and finds an entry installed while it runs", async () => {
    for (const [id, error] of [
      ["zb-hidden.desktop", "application introuvable"],
      ["zb-never.desktop", "application introuvable"],
      ["../zb-calculator.desktop", "identifiant d'application invalide"],
      ["zb-calc-standin", "identifiant d'application invalide"],
    ])
      assert.deepEqual(await app.invoke("launch_app", { id }), { ok: false, error }, id);
    tree.add({ id: "zb-later.desktop", name: "Zibtest Later", exec: "zb-later-standin", icon: "zb-later" });
    const found = await waitFor(
      async () => {
        const r = await app.invoke("search_apps", { query: "later" });
        return r.ok && r.value.length ? r.value : null;
      },
      { what: "the new entry found", timeoutMs: 10000 },
    );
    assert.equal(found[0].id, "zb-later.desktop");
    assert.equal(found[0].name, "Zibtest Later");
  });
});

describe("the results panel at GDK_SCALE=2 with a translucent bar", () => {
  let display, app, home, positionFile;

  before(async () => {
    display = await startDisplay({ width: 1920, height: 1080 });
    ({ home, file: positionFile } = homeWithPosition("0 0"));
    app = new App(display, { home, scale: 2 });
    await app.start();
    await app.use("index.html");
    await barReady(app);
    await barWindow(app);
    await reloadWith(app, { "zb-history": JSON.stringify(["alpha", "bravo"]), "zb-transparency": "30" });
  });
  after(() => cleanUp({ display, app, home: app?.home }));

  test("the window grows by whole logical pixels, the panel lies inside it, and Escape puts the bar back exactly", async () => {
    const before_ = await barAt(app, { x: 0, y: 0, width: 1800, height: 128 });
    await focusBox(app);
    const { w, page } = await panelShown(app, "the panel at scale 2", 2);
    await panelPainted(app, "results-panel-scale2-translucent.png", 2);
    assert.equal(w.y, 0);
    assert.equal(w.height % 2, 0);
    assert.ok(page.bottom <= page.vh && page.top >= 56, JSON.stringify(page));
    // This display runs no compositing manager: the chosen transparency cannot show, and the bar
    // and its grown window stay opaque rather than black.
    assert.equal(await app.exec(`return document.documentElement.hasAttribute("data-translucent")`), false);
    await keys(app, KEY.Escape);
    await barAt(app, geometry(before_), "the bar back at scale 2");
    assert.equal(readFileSync(positionFile, "utf8"), "0 0");
  });
});
