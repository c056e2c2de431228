// A transparent bar under the window manager the run chooses (ZB_WM), with or without the
// compositing manager it brings: the host reports the screen's compositing as GDK sees it, the
// bar at 40 % is see-through only where a compositor blends it and opaque elsewhere, the setting
// says so where it cannot apply, and neither the bar nor the results panel's window ever paints
// black over the desktop. Each check is one cell of a row written to
// artifacts/desktops-compositing/, printed at the end.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { waitFor, sleep, artifactsDir, windowManager } from "../lib/harness.mjs";
import { startDisplay, startBar, reloadWith, click, type, keys, openSettings, closeSettings, KEY } from "../lib/page_helpers.mjs";
import { cleanUp } from "../lib/window_helpers.mjs";

const execFileP = promisify(execFile);
const DESKTOP = [0x2e, 0x8b, 0x57];
// The light theme's bar is white before transparency: at 40 % over the desktop's green it is a
// pale green, neither white nor the desktop.
const WHITE = [255, 255, 255];
const near = (a, b, tol) => a.every((c, i) => Math.abs(c - b[i]) <= tol);
// XWayland's root window is no picture of the screen, which mutter composes itself.
const SCREEN_READABLE = windowManager !== "mutter-wayland";

const COLUMNS = ["compositing reported", "bar as the screen allows", "note beside the setting", "no black beside the results panel"];

async function screenAt(display, points) {
  const file = await display.screenshot(`compositing-${windowManager}.png`);
  const { stdout } = await execFileP("convert", [file, "-depth", "8", "rgb:-"], { encoding: "buffer", maxBuffer: 64 * 1024 * 1024 });
  return points.map(([x, y]) => {
    const i = (y * display.width + x) * 3;
    return [stdout[i], stdout[i + 1], stdout[i + 2]];
  });
}

describe(`a transparent bar under ${windowManager}`, () => {
  let display, app;
  let composited = null;
  let wmName = "";
  let desktop = null;
  const cells = new Map(COLUMNS.map((c) => [c, "not run"]));
  const cell = (column, body, { skip } = {}) => {
    if (skip) cells.set(column, `not measured: ${skip}`);
    return test(column, skip ? { skip } : {}, async () => {
      cells.set(column, "fails");
      const value = await body();
      cells.set(column, value || "yes");
    });
  };

  before(async () => {
    display = await startDisplay({ width: 1920, height: 1080 });
    wmName = (await display.wmName()) || "";
    await display.x("hsetroot", ["-solid", "#2e8b57"]).catch(() => {});
    // The same colour as a desktop window, which the compositing managers that draw no root
    // background (KWin) draw too.
    desktop = spawn("/usr/bin/python3", [new URL("../lib/desktop_window.py", import.meta.url).pathname, "#2e8b57"], {
      env: { ...process.env, ...display.env },
      stdio: "ignore",
    });
    await waitFor(async () => (await display.x("xdotool", ["search", "--onlyvisible", "--name", "^zb-desktop$"]).catch(() => "")).trim() || null,
                  { what: "the desktop window", timeoutMs: 20000 });
    ({ app } = await startBar(display, { args: ["--verbose"] }));
    await reloadWith(app, { "zb-theme": "light", "zb-transparency": "40" });
    // The window managers that bring a compositor may start it a little after they manage windows.
    await sleep(1500);
  });

  after(async () => {
    const row = { wm: windowManager, wmName, composited, cells: Object.fromEntries(cells) };
    const dir = join(artifactsDir, "desktops-compositing");
    mkdirSync(dir, { recursive: true });
    writeFileSync(join(dir, `${windowManager}.json`), JSON.stringify(row, null, 2) + "\n");
    console.log(`compositing: ${windowManager} (${wmName}): ${COLUMNS.map((c) => `${c}: ${cells.get(c)}`).join(" | ")}`);
    desktop?.kill();
    await cleanUp({ display, app, home: app?.home });
  });

  cell("compositing reported", async () => {
    const answer = await app.invoke("get_compositing");
    assert.equal(answer.ok, true, JSON.stringify(answer));
    assert.equal(typeof answer.value.composited, "boolean");
    composited = answer.value.composited;
    // openbox brings no compositor; GNOME's window manager always composites.
    if (windowManager === "openbox") assert.equal(composited, false);
    if (windowManager.startsWith("mutter")) assert.equal(composited, true);
    return composited ? "composited" : "not composited";
  });

  cell("bar as the screen allows", async () => {
    const look = await app.exec(`return document.documentElement.style.getPropertyValue("--bar-opacity")`);
    assert.equal(look, composited ? "0.6" : "1");
    if (!SCREEN_READABLE) return `opacity ${look} (screen not readable)`;
    const w = await app.window("main");
    const spot = await app.exec(`const d = document.querySelector(".search-wrap").getBoundingClientRect(); return [Math.round(d.left - 6), 10];`);
    let seen;
    await waitFor(async () => {
      [seen] = await screenAt(display, [[w.x + spot[0], w.y + spot[1]]]);
      if (seen.every((c) => c < 16)) return false;
      return composited ? !near(seen, WHITE, 20) && !near(seen, DESKTOP, 20) : near(seen, WHITE, 8);
    }, { what: "the bar drawn as the screen allows", timeoutMs: 10000, intervalMs: 300 }).catch(() => assert.fail(`the bar's background shows ${seen}`));
    return composited ? "see-through" : "opaque";
  });

  cell("note beside the setting", async () => {
    await openSettings(app);
    const note = await app.exec(`return !document.getElementById("transparency-note").classList.contains("hidden")`);
    await closeSettings(app);
    assert.equal(note, !composited);
    return note ? "shown" : "hidden";
  });

  cell("no black beside the results panel", async () => {
    await click(app, "#search-input");
    await type(app, "#search-input", "2+3*4");
    // The click on the empty box already grows the window for the history panel: the window is
    // measured once the panel answers the calculation and the page is laid out at the window's size.
    const w = await waitFor(async () => {
      const win = await app.window("main");
      if (!win || win.height <= 200) return null;
      const [vw, vh, answered] = await app.exec(`return [innerWidth * devicePixelRatio, innerHeight * devicePixelRatio,
        !document.getElementById("search-history").classList.contains("hidden") && document.getElementById("search-history").textContent.includes("14")]`);
      return answered && Math.round(vw) === win.width && Math.round(vh) === win.height ? win : null;
    }, { what: "the window grown for the results panel answering the calculation" });
    await sleep(800);
    await app.execAsync("requestAnimationFrame(() => requestAnimationFrame(() => done(true)))");
    const right = await app.exec(`return Math.round(document.getElementById("search-history").getBoundingClientRect().right)`);
    const points = [];
    for (const fx of [0.2, 0.5, 0.8]) for (const fy of [0.4, 0.7, 0.95]) points.push([w.x + Math.round(right + 20 + (w.width - right - 40) * fx), w.y + Math.round(w.height * fy)]);
    // A point of the desktop outside the window, where the window manager's own drawing shows:
    // black there means the screen shows no desktop at all, which is not the bar's fault.
    const outside = w.x + w.width + 20 < display.width ? [[w.x + w.width + 20, w.y + Math.round(w.height * 0.7)]] : [];
    const seenAll = SCREEN_READABLE ? await screenAt(display, [...points, ...outside]) : [];
    await keys(app, KEY.Escape);
    if (!SCREEN_READABLE) return "not readable here";
    const seen = seenAll.slice(0, points.length);
    if (outside.length > 0)
      assert.ok(!seenAll.at(-1).every((c) => c < 16), `the desktop outside the window is black too (${JSON.stringify(seenAll.at(-1))}): the window manager draws no desktop`);
    const black = seen.filter((p) => p.every((c) => c < 16));
    assert.deepEqual(black, [], `beside the panel: ${JSON.stringify(seen)}`);
  });
});
