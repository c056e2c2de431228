// Helpers for the suites that watch the bar's X window: its place and size, the grip dragged
// with a real pointer, the tray icon and its menu, and a clean stop of everything started.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { makeHome, waitFor, sleep } from "./harness.mjs";

/** A temporary home whose position file already holds `content`. */
export function homeWithPosition(content) {
  const home = makeHome();
  const dir = join(home.env.XDG_CONFIG_HOME, "com.zibrel.toolbar");
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, "bar_pos.txt"), content);
  return { home, file: join(dir, "bar_pos.txt") };
}

/** Stops whatever was started even when one step fails; the home goes last, after the
 * program's helper processes have let go of their caches in it. */
export async function cleanUp({ display, app, home }) {
  const steps = [
    () => display?.x("xdotool", ["mouseup", "1"]),
    () => app?.stop({ keepHome: true }),
    () => display?.stop(),
    () => home && rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 }),
  ];
  for (const step of steps) {
    try {
      await step();
    } catch (e) {
      console.error(`clean-up: ${e.message}`);
    }
  }
}

export const geometry = (w) => w && { x: w.x, y: w.y, width: w.width, height: w.height };

/** Waits until the bar's X window is mapped with exactly `want`; fails showing the last one seen. */
export async function barAt(app, want, what = `the bar at (${want.x}, ${want.y})`) {
  let last;
  const fits = (w) => w && w.mapped && JSON.stringify(geometry(w)) === JSON.stringify(want);
  try {
    return await waitFor(
      async () => {
        const w = await app.window("main");
        last = w;
        return fits(w) ? w : null;
      },
      { what, timeoutMs: 8000 },
    );
  } catch {
    assert.deepEqual(geometry(last), want, `bar window for ${what}`);
    assert.fail(`bar window for ${what} is not mapped`);
  }
}

/** Waits until the page has finished its start-up (the load widget gets its first text at the
 * end of it) and draws frames promptly again, so that pointer events are handled as they come. */
export async function pageSettled(app) {
  await waitFor(async () => (await app.exec(`return document.getElementById("cpu-stats").textContent`)) !== "—", {
    what: "the page's start-up to end",
    timeoutMs: 15000,
  });
  await waitFor(
    async () => {
      const t0 = Date.now();
      await app.execAsync("requestAnimationFrame(() => done(true))");
      return Date.now() - t0 < 100;
    },
    { what: "a prompt frame", timeoutMs: 15000 },
  );
}

/** The grip's rectangle on the screen, in X pixels, from the window's place and the page's layout. */
export async function gripOnScreen(app, scale = 1) {
  const w = await app.window("main");
  const r = await app.exec(`const r = document.querySelector(".drag-handle").getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };`);
  const box = { left: w.x + r.x * scale, top: w.y + r.y * scale, right: w.x + (r.x + r.width) * scale, bottom: w.y + (r.y + r.height) * scale };
  const cx = Math.round((box.left + box.right) / 2);
  const cy = Math.round((box.top + box.bottom) / 2);
  return { ...box, cx, cy, centre: { x: cx, y: cy } };
}

/** Presses `button` at `from`, moves in `steps` even steps by `travel`, and leaves the button held. */
export async function pressAndMove(display, from, travel, { button = 1, steps = 10 } = {}) {
  const xdo = (...a) => display.x("xdotool", a.map(String));
  await xdo("mousemove", from.x, from.y);
  await sleep(100);
  await xdo("mousedown", button);
  await sleep(100);
  for (let i = 1; i <= steps; i++) {
    // Moves that come while the page is still reading the window's start place are dropped;
    // a pause before the last step, like a hand slowing down at the end, lets that one count.
    if (i === steps) await sleep(250);
    await xdo("mousemove", from.x + Math.round((travel.dx * i) / steps), from.y + Math.round((travel.dy * i) / steps));
    await sleep(25);
  }
}

/** The XEmbed tray icon of the program, embedded in the tray host. */
export async function trayIcon(display) {
  return waitFor(async () => {
    const ids = (await display.x("xdotool", ["search", "--name", "^Zibrel Toolbar$"])).split("\n").filter(Boolean);
    for (const id of ids) {
      const w = await display.x("xwininfo", ["-id", id]).catch(() => "");
      if (/Width: [123]\d\b/.test(w) && /IsViewable/.test(w)) return id;
    }
    return null;
  }, { what: "the tray icon" });
}

/** The open popup menu window of the process `pid`, if any. */
export async function trayMenu(display, pid) {
  const ids = (await display.x("xdotool", ["search", "--onlyvisible", "--pid", String(pid)]).catch(() => ""))
    .split("\n")
    .filter(Boolean);
  for (const id of ids) {
    const type = await display.x("xprop", ["-id", id, "_NET_WM_WINDOW_TYPE"]).catch(() => "");
    if (/_MENU/.test(type)) return id;
  }
  return null;
}
