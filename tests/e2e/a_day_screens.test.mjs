// What a person sees through a day with the bar, read from the screen's own pixels under Xvfb
// and openbox (no compositing manager unless a step starts one): the splash's first mapped frame
// already in the splash's colours; every control of the bar inside its window at scale 1 and 2
// and on small screens, the launcher folded into the overflow menu; that menu as a drop-down list
// worked with the keys; the results panel in the light theme with no dark corner and no black
// beside it; panels with no square around their card; a transparent bar kept opaque while no
// compositing manager runs, and made see-through once one does. The screenshots of the walk are
// gathered into a contact sheet, artifacts/a-day-contact-sheet.png.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { App, artifactsDir, waitFor, sleep, makeHome, makeStandIns } from "./lib/harness.mjs";
import { readXwd } from "./lib/frames.mjs";
import { startDisplay, barReady, barWindow, click, type, keys, reloadWith, windowBecomes, openSettings, KEY, FIXED_BUTTON_PROGRAMS } from "./lib/page_helpers.mjs";

const execFileP = promisify(execFile);
const SHOTS = join(artifactsDir, "a-day");
// The desktop behind the bar: a colour the bar's pages never paint, so any pixel of it inside
// the window's controls means the control is not drawn there.
const DESKTOP = [0x2e, 0x8b, 0x57];
const DESKTOP_HEX = "#2e8b57";
const KEYS = { ArrowDown: "\uE015", ArrowUp: "\uE013", Home: "\uE011", End: "\uE010" };

const isLook = (l, opacity, note) => l.opacity === opacity && l.note === note;
const near = (a, b, tol) => a.every((c, i) => Math.abs(c - b[i]) <= tol);
const mean = (p) => (p[0] + p[1] + p[2]) / 3;
// Perceived lightness (0 to 255): the light theme's violets stay well above 100, its panel near 235.
const luma = (p) => 0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2];

/** A screenshot of the whole screen into the walk's folder; answers its path. */
async function shot(display, name) {
  mkdirSync(SHOTS, { recursive: true });
  const file = join(SHOTS, name);
  await display.x("import", ["-window", "root", file]);
  return file;
}

/** The screen's pixels as one RGB buffer, read once: {width, height, at(x, y) → [r, g, b]}. */
async function screenPixels(display, file) {
  const { stdout } = await execFileP("convert", [file, "-depth", "8", "rgb:-"], {
    env: { ...process.env, ...display.env },
    encoding: "buffer",
    maxBuffer: 64 * 1024 * 1024,
  });
  const at = (x, y) => {
    const i = (y * display.width + x) * 3;
    return [stdout[i], stdout[i + 1], stdout[i + 2]];
  };
  return { width: display.width, height: display.height, at };
}

/** Waits until the page has drawn two frames since now, then a little for the screen to show them. */
async function painted(app) {
  await app.execAsync("requestAnimationFrame(() => requestAnimationFrame(() => done(true)))");
  await sleep(250);
}

async function desktopColour(display) {
  await display.x("hsetroot", ["-solid", DESKTOP_HEX]);
}

/** Starts the program and waits for its bar with the start-up done and the splash gone. A
 *  stand-in for each fixed launcher button's program comes first on PATH, so all six are offered
 *  whatever this machine has (a button whose program is missing is not shown). */
async function startedBar(display, { scale, args = [], without = [] } = {}) {
  const home = makeHome();
  const programs = makeStandIns(home.home, FIXED_BUTTON_PROGRAMS.filter((p) => !without.includes(p)));
  const app = new App(display, { home, scale, args, env: { PATH: `${programs.dir}:${process.env.PATH}` } });
  await app.start();
  await app.use("index.html");
  await barReady(app, 30000);
  await barWindow(app);
  await waitFor(async () => (await app.window("splash")) === null, { what: "the splash gone", timeoutMs: 30000 });
  return app;
}

/** Every control of the bar (buttons, the box) and the two widgets, as laid out now, in CSS pixels. */
async function controls(app) {
  return app.exec(`
    const bar = document.querySelector(".bar");
    const shown = (e) => e.getClientRects().length > 0;
    const name = (e) => e.id || e.dataset.app || e.className;
    const list = [...bar.querySelectorAll("button, input, .stat, .weather")].filter(shown).map((e) => {
      const r = e.getBoundingClientRect();
      return { name: name(e), left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    });
    const base = [...document.querySelectorAll("#apps .app-btn:not(.app-btn-custom)")];
    return {
      list, width: innerWidth, height: innerHeight, scale: devicePixelRatio,
      overflow: bar.scrollWidth > bar.clientWidth || document.documentElement.scrollWidth > innerWidth,
      baseShown: base.filter(shown).map(name),
      baseFolded: base.filter((e) => e.classList.contains("app-btn-overflow")).map(name),
      baseAll: base.map(name),
      baseHidden: base.filter((e) => e.hidden).map(name),
    };`);
}

describe("a day with the bar, as the screen shows it", () => {
  // The sheet shows this run's screens only.
  before(() => rmSync(SHOTS, { recursive: true, force: true }));

  after(async () => {
    // The walk's screenshots on one sheet, in the order they were taken.
    if (!existsSync(SHOTS)) return;
    const files = readdirSync(SHOTS).filter((f) => f.endsWith(".png")).sort().map((f) => join(SHOTS, f));
    if (files.length === 0) return;
    await execFileP("montage", ["-label", "%t", ...files, "-tile", "3x", "-geometry", "640x360+6+6", "-background", "#202020",
      "-fill", "#dddddd", "-title", "Zibrel Toolbar: a day's screens", join(artifactsDir, "a-day-contact-sheet.png")]);
  });

  test("the splash's first mapped frame already shows the splash's own colours, never the toolkit's blank window", async () => {
    const display = await startDisplay();
    await desktopColour(display);
    const app = new App(display);
    const dir = mkdtempSync(join(tmpdir(), "zb-splash-"));
    try {
      const started = app.start();
      // Dumps of the splash's window as fast as they come, from before it is mapped.
      let first = null;
      let id = null;
      const deadline = Date.now() + 30000;
      while (!first && Date.now() < deadline) {
        if (!id) {
          const ids = app.pid
            ? await display.x("xdotool", ["search", "--all", "--pid", String(app.pid), "--name", "Zibrel Toolbar"]).catch(() => "")
            : "";
          for (const w of ids.split("\n").filter(Boolean)) {
            const role = await display.x("xprop", ["-id", w, "WM_WINDOW_ROLE"]).catch(() => "");
            if (role.includes('"splash"')) id = w;
          }
          if (!id) await sleep(10);
          continue;
        }
        const file = join(dir, "first.xwd");
        const ok = await display.x("xwd", ["-id", id, "-silent", "-out", file]).then(() => true, () => false);
        if (ok) first = readXwd(readFileSync(file));
      }
      assert.ok(first, "the splash's window was dumped once mapped");
      await execFileP("convert", [join(dir, "first.xwd"), join(SHOTS_DIR(), "00-splash-first-frame.png")], { env: { ...process.env, ...display.env } });
      // Points along the edges and corners, off the logo and texts: all in the splash's dark violet.
      const points = [];
      for (const fx of [0.03, 0.25, 0.5, 0.75, 0.97]) for (const fy of [0.03, 0.97]) points.push([fx, fy]);
      for (const fy of [0.25, 0.5, 0.75]) for (const fx of [0.03, 0.97]) points.push([fx, fy]);
      const seen = points.map(([fx, fy]) => first.pixel(Math.floor(first.width * fx), Math.floor(first.height * fy)));
      const wrong = seen.filter((p) => near(p, [0xf6, 0xf5, 0xf4], 12) || mean(p) > 120 || p.every((c) => c === 0) || p[2] < p[1]);
      assert.deepEqual(wrong, [], `first frame ${first.width}×${first.height}: ${JSON.stringify(seen)}`);
      // And the page itself comes: its logo in the middle, violet and bright.
      await waitFor(async () => {
        const file = join(dir, "later.xwd");
        if (!(await display.x("xwd", ["-id", id, "-silent", "-out", file]).then(() => true, () => false))) return false;
        const img = readXwd(readFileSync(file));
        const p = img.pixel(Math.floor(img.width / 2), Math.floor(img.height * 0.36));
        return p[2] > 150;
      }, { what: "the splash's logo drawn", timeoutMs: 15000, intervalMs: 100 });
      await shot(display, "01-splash.png");
      await started;
    } finally {
      rmSync(dir, { recursive: true, force: true });
      await app.stop();
      await display.stop();
    }
  });

  // Scale 2 on a 1920-pixel screen is a 900-pixel bar; 1366 at scale 2 is 623.
  const SIZES = [
    { width: 1920, height: 1080, scale: 1 },
    { width: 1920, height: 1080, scale: 2 },
    { width: 1366, height: 768, scale: 1 },
    { width: 1280, height: 720, scale: 1 },
    { width: 1366, height: 768, scale: 2 },
    // PowerShell's shell missing: its button is not offered, neither on the bar nor in the menu.
    { width: 1366, height: 768, scale: 2, without: ["pwsh"], hidden: ["powershell.exe"] },
  ];
  for (const size of SIZES) {
    test(`${size.width}×${size.height} at scale ${size.scale}${size.without ? `, without ${size.without}` : ""}: every control is inside the window, drawn on the screen, and the launcher reachable`, async () => {
      const display = await startDisplay({ width: size.width, height: size.height });
      await desktopColour(display);
      let app;
      try {
        app = await startedBar(display, { scale: size.scale === 1 ? undefined : size.scale, without: size.without });
        const w = await barWindow(app);
        // The host answers which fixed buttons have a program after the start-up; the launcher is
        // fitted again then.
        await waitFor(async () => {
          const now = await controls(app);
          return now.width * size.scale === w.width && JSON.stringify(now.baseHidden) === JSON.stringify(size.hidden || []);
        }, { what: "the page at the window's width, each fixed button offered or not" });
        await painted(app);
        const c = await controls(app);
        const label = `${JSON.stringify(size)} window ${JSON.stringify({ x: w.x, y: w.y, width: w.width, height: w.height })}`;
        assert.equal(c.overflow, false, `${label}: the bar overflows`);
        const outside = c.list.filter((r) => r.left < 0 || r.top < 0 || r.right > c.width + 0.5 || r.bottom > c.height + 0.5);
        assert.deepEqual(outside, [], `${label}: controls outside the ${c.width}×${c.height} page`);
        for (const must of ["search-input", "site-current", "search-btn", "always-top-btn", "settings-btn", "minimize-btn"])
          assert.ok(c.list.some((r) => r.name === must), `${label}: ${must} shown`);
        // Every built-in launcher button is on the bar or in the overflow menu, and the menu's
        // button is there whenever one is folded.
        assert.equal(c.baseAll.length, 6, `${label}: the six fixed buttons: ${c.baseAll}`);
        assert.deepEqual(c.baseHidden, size.hidden || [], `${label}: the buttons whose program is missing`);
        const offered = c.baseAll.filter((b) => !c.baseHidden.includes(b));
        assert.deepEqual([...c.baseShown, ...c.baseFolded].sort(), [...offered].sort(), label);
        if (c.baseFolded.length > 0) assert.ok(c.list.some((r) => r.name === "apps-more"), `${label}: the overflow button`);
        // On the screen: the centre of each control is inside the screen and the window, and the
        // window paints it (the desktop's colour shows nowhere there).
        const file = await shot(display, `10-bar-${size.width}x${size.height}-scale${size.scale}.png`);
        const screen = await screenPixels(display, file);
        const bad = [];
        for (const r of c.list) {
          const x = Math.round(w.x + ((r.left + r.right) / 2) * size.scale);
          const y = Math.round(w.y + ((r.top + r.bottom) / 2) * size.scale);
          if (x < w.x || x >= w.x + w.width || x >= screen.width || y < w.y || y >= w.y + w.height) bad.push(`${r.name} at ${x},${y} off the window`);
          else if (near(screen.at(x, y), DESKTOP, 10)) bad.push(`${r.name} at ${x},${y} shows the desktop`);
        }
        assert.deepEqual(bad, [], label);
        // The bar's right end, its last pixels, are the bar's, not the desktop's.
        const edge = screen.at(w.x + w.width - 3, w.y + Math.round(w.height / 2));
        assert.ok(!near(edge, DESKTOP, 10), `${label}: the bar's right end shows ${edge}`);
      } finally {
        await app?.stop();
        await display.stop();
      }
    });
  }

  describe("the overflow menu, with the keys, at scale 2", () => {
    let display;
    let app;
    before(async () => {
      display = await startDisplay();
      await desktopColour(display);
      app = await startedBar(display, { scale: 2, args: ["--verbose"] });
    });
    after(async () => {
      await app?.stop();
      await display?.stop();
    });

    const state = () =>
      app.exec(`const m = document.getElementById("apps-menu");
        const items = [...m.querySelectorAll(".apps-menu-item")];
        return { open: !m.classList.contains("hidden"), focused: document.activeElement.dataset.app || document.activeElement.id,
          items: items.map((i) => ({ app: i.dataset.app, name: i.textContent.trim(), icon: !!i.querySelector("svg, img"),
            rect: (({ left, top, right, bottom }) => ({ left, top, right, bottom }))(i.getBoundingClientRect()) })),
          folded: [...document.querySelectorAll("#apps .app-btn-overflow")].map((b) => ({ app: b.dataset.app, name: b.title })),
          expanded: document.getElementById("apps-more").getAttribute("aria-expanded") };`);
    const openAppCalls = () => app.proc.out.stderr.split("\n").filter((l) => l.includes("command open_app from main")).length;

    test("Tab reaches the overflow button; Down opens a list of icon and name drawn below the bar; the arrows, Home and End move; Escape closes it", async () => {
      const barHeight = (await app.window("main")).height;
      await click(app, "#search-input");
      let at = "";
      for (let i = 0; i < 20 && at !== "apps-more"; i++) {
        await keys(app, KEY.Tab);
        at = await app.exec(`return document.activeElement.id || document.activeElement.className`);
      }
      assert.equal(at, "apps-more", "Tab from the box reaches the overflow button");
      // The box's history panel opened with the click, and Tab went through its clear button: the
      // panel gives the window back once the focus has left it.
      await windowBecomes(app, { height: barHeight }, "the bar's own height, the history panel closed");
      await keys(app, KEYS.ArrowDown);
      const grown = await waitFor(async () => {
        const w = await app.window("main");
        return w && w.height > barHeight * 2 ? w : null;
      }, { what: "the window grown for the menu" });
      let s = await state();
      assert.equal(s.open, true);
      assert.equal(s.expanded, "true");
      assert.ok(s.folded.length >= 2, JSON.stringify(s.folded));
      // One row per folded button, in the bar's order, each with its icon and its name.
      assert.deepEqual(s.items.map((i) => [i.app, i.name, i.icon]), s.folded.map((f) => [f.app, f.name, true]));
      assert.equal(s.focused, s.folded[0].app, "the first row has the focus");
      // Drawn below the strip, inside the grown window, each row on the screen.
      await painted(app);
      const file = await shot(display, "20-overflow-menu-scale2.png");
      const screen = await screenPixels(display, file);
      const strip = 64;
      for (const i of s.items) {
        assert.ok(i.rect.top >= strip && i.rect.bottom <= grown.height / 2, `${i.app} below the strip and inside the window: ${JSON.stringify(i.rect)}`);
        const p = screen.at(Math.round(grown.x + ((i.rect.left + i.rect.right) / 2) * 2), Math.round(grown.y + ((i.rect.top + i.rect.bottom) / 2) * 2));
        assert.ok(!near(p, DESKTOP, 10) && !p.every((v) => v === 0), `${i.app}'s row is drawn: ${p}`);
      }
      const moves = [
        [KEYS.ArrowDown, s.folded[1].app],
        [KEYS.ArrowUp, s.folded[0].app],
        [KEYS.ArrowUp, s.folded.at(-1).app],
        [KEYS.Home, s.folded[0].app],
        [KEYS.End, s.folded.at(-1).app],
      ];
      for (const [key, want] of moves) {
        await keys(app, key);
        assert.equal((await state()).focused, want);
      }
      await keys(app, KEY.Escape);
      s = await state();
      assert.deepEqual([s.open, s.focused, s.expanded], [false, "apps-more", "false"]);
      await windowBecomes(app, { height: barHeight }, "the bar's own height again");
    });

    test("Enter on a row starts that program and gives the window back", async () => {
      const barHeight = (await app.window("main")).height;
      const before = openAppCalls();
      await app.exec(`document.getElementById("apps-more").focus()`);
      await keys(app, KEYS.ArrowDown);
      await waitFor(async () => (await state()).open, { what: "the menu open" });
      await keys(app, KEYS.ArrowDown);
      await keys(app, KEY.Enter);
      await waitFor(() => openAppCalls() === before + 1, { what: "open_app asked from the menu" });
      const s = await state();
      assert.equal(s.open, false);
      await windowBecomes(app, { height: barHeight }, "the bar's own height again");
    });
  });

  describe("the light theme without a compositing manager", () => {
    let display;
    let app;
    before(async () => {
      display = await startDisplay();
      await desktopColour(display);
      app = await startedBar(display);
      await reloadWith(app, { "zb-theme": "light" });
    });
    after(async () => {
      await app?.stop();
      await display?.stop();
    });

    test("the results panel answering a calculation has no dark corner, and nothing black beside it", async () => {
      await click(app, "#search-input");
      await type(app, "#search-input", "2+3*4");
      await waitFor(() => app.exec(`return document.getElementById("search-history").textContent.includes("14")`), { what: "the answer 14" });
      const grown = await waitFor(async () => {
        const w = await app.window("main");
        return w && w.height > 200 ? w : null;
      }, { what: "the window grown for the panel" });
      await sleep(800);
      await painted(app);
      const panel = await app.exec(`const r = document.getElementById("search-history").getBoundingClientRect();
        return { left: Math.round(r.left), top: Math.round(r.top), right: Math.round(r.right), bottom: Math.round(r.bottom) };`);
      const file = await shot(display, "30-results-light.png");
      const screen = await screenPixels(display, file);
      // The panel's four corners, below the strip: light pixels only.
      const dark = [];
      const corners = [[panel.left, Math.max(64, panel.top)], [panel.right - 14, Math.max(64, panel.top)], [panel.left, panel.bottom - 14], [panel.right - 14, panel.bottom - 14]];
      for (const [cx, cy] of corners)
        for (let y = cy; y < cy + 14; y++)
          for (let x = cx; x < cx + 14; x++) {
            const p = screen.at(grown.x + x, grown.y + y);
            if (luma(p) < 100) dark.push(`${x},${y}: ${p}`);
          }
      assert.deepEqual(dark.slice(0, 12), [], `${dark.length} dark pixels in the corners of ${JSON.stringify(panel)}`);
      // Beside the panel, inside the grown window, the desktop shows: no black, no other colour.
      const beside = [];
      for (const fy of [0.3, 0.6, 0.9])
        for (const fx of [0.5, 0.75, 0.98]) {
          const x = Math.round(panel.right + 30 + (grown.width - panel.right - 30) * (fx - 0.5) * 2);
          const y = Math.round(64 + 20 + (grown.height - 84) * fy);
          if (x >= grown.width) continue;
          const p = screen.at(grown.x + x, grown.y + y);
          if (!near(p, DESKTOP, 6)) beside.push(`${x},${y}: ${p}`);
        }
      assert.deepEqual(beside, [], "the window beside the panel");
      await keys(app, KEY.Escape);
    });

    for (const theme of ["light", "dark"]) {
      test(`${theme} theme: the picker and the settings cards sit on no square of another colour`, async () => {
        await reloadWith(app, { "zb-theme": theme });
        for (const [button, width, name, close] of [["#site-current", 560, "picker", "#picker-close"], ["#settings-btn", 720, "settings", "#modal-close"]]) {
          await click(app, button);
          const w = await windowBecomes(app, { width }, `the ${name} panel`);
          await sleep(500);
          await painted(app);
          const file = await shot(display, `40-${name}-${theme}.png`);
          const screen = await screenPixels(display, file);
          const card = await app.exec(`const c = document.querySelector("#${name === "picker" ? "site-picker-modal" : "settings-modal"} .modal-card").getBoundingClientRect();
            return { left: c.left, top: c.top, right: c.right, bottom: c.bottom };`);
          // The card's own colour just inside its header's left end, against the window's corners
          // and the strips around the card.
          const inside = screen.at(w.x + Math.round(card.left + 6), w.y + Math.round(card.top + 30));
          const around = [[2, 2], [w.width - 3, 2], [2, w.height - 3], [w.width - 3, w.height - 3], [Math.round(card.left / 2), Math.round(w.height / 2)]];
          const differ = around.map(([x, y]) => [x, y, screen.at(w.x + x, w.y + y)]).filter(([, , p]) => !near(p, inside, 6));
          assert.deepEqual(differ, [], `${theme} ${name}: the card is ${inside}`);
          await click(app, close);
          await windowBecomes(app, { height: 64 }, "the bar");
        }
      });
    }

  });

  describe("transparency without and with a compositing manager", () => {
    let display;
    let app;
    before(async () => {
      display = await startDisplay();
      await desktopColour(display);
      app = await startedBar(display, { args: ["--verbose"] });
    });
    after(async () => {
      await app?.stop();
      await display?.stop();
    });

    test("a transparent bar stays opaque while no compositing manager runs, says so beside the setting, and follows one appearing and leaving", async () => {
      await reloadWith(app, { "zb-theme": "light", "zb-transparency": "40" });
      const look = () => app.exec(`return { opacity: document.documentElement.style.getPropertyValue("--bar-opacity"),
        note: !document.getElementById("transparency-note").classList.contains("hidden") }`);
      assert.deepEqual(await look(), { opacity: "1", note: true });
      const w = await barWindow(app);
      // A spot of the bar's own background, between the brand and the search group.
      const spot = await app.exec(`const d = document.querySelector(".search-wrap").getBoundingClientRect(); return [Math.round(d.left - 6), 10];`);
      await painted(app);
      let screen = await screenPixels(display, await shot(display, "50-transparent-no-compositor.png"));
      const opaque = screen.at(w.x + spot[0], w.y + spot[1]);
      assert.ok(near(opaque, [255, 255, 255], 8), `the bar's background is opaque white, not ${opaque}`);
      await openSettingsShot();
      // A compositing manager starts: the bar becomes see-through, the note goes.
      const compositor = spawn("xcompmgr", [], { env: { ...process.env, ...display.env }, stdio: "ignore" });
      const gone = new Promise((resolve) => compositor.once("exit", resolve));
      try {
        await waitFor(async () => isLook(await look(), "0.6", false), { what: "the bar see-through under a compositor" })
          .catch(async (e) => assert.fail(`${e.message}: page ${JSON.stringify(await look())}, host ${JSON.stringify(await app.invoke("get_compositing"))}, log ${app.proc.out.stderr.split("\n").filter((l) => /composit/.test(l)).join(" | ")}`));
        await waitFor(async () => {
          screen = await screenPixels(display, await shot(display, "51-transparent-compositor.png"));
          const p = screen.at(w.x + spot[0], w.y + spot[1]);
          // 60 % white over the desktop's green: neither white nor black nor the desktop.
          return !near(p, [255, 255, 255], 20) && !near(p, DESKTOP, 20) && mean(p) > 100;
        }, { what: "the desktop showing through the bar", timeoutMs: 10000, intervalMs: 300 });
      } finally {
        compositor.kill("SIGTERM");
        await gone;
      }
      await waitFor(async () => isLook(await look(), "1", true), { what: "the bar opaque again once the compositor left" });
      await painted(app);
      await waitFor(async () => {
        screen = await screenPixels(display, await shot(display, "52-transparent-compositor-gone.png"));
        return near(screen.at(w.x + spot[0], w.y + spot[1]), [255, 255, 255], 8);
      }, { what: "the bar drawn opaque again", timeoutMs: 10000, intervalMs: 300 });
    });

    /** The settings panel scrolled to the transparency setting and its note, as a picture. */
    async function openSettingsShot() {
      await openSettings(app);
      await app.exec(`document.getElementById("transparency-note").scrollIntoView({ block: "center" })`);
      const note = await app.exec(`const n = document.getElementById("transparency-note"); const s = n.closest("section").getBoundingClientRect();
        return { shown: n.getClientRects().length > 0, text: n.textContent, inSection: n.getBoundingClientRect().bottom <= s.bottom };`);
      assert.equal(note.shown, true);
      assert.equal(note.inSection, true, "the note sits in the transparency section");
      assert.match(note.text, /gestionnaire de composition/);
      await painted(app);
      await shot(display, "53-transparency-note.png");
      await click(app, "#modal-close");
      await windowBecomes(app, { height: 64 }, "the bar");
    }
  });
});

function SHOTS_DIR() {
  mkdirSync(SHOTS, { recursive: true });
  return SHOTS;
}
