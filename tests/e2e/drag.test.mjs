// Dragging the bar by its grip with a real pointer (xdotool on Xvfb): the window follows the
// pointer's travel while the button is held, and the final place is stored in logical pixels.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { App, makeHome, waitFor, sleep } from "./lib/harness.mjs";
import { startDisplay } from "./lib/page_helpers.mjs";

/** Waits until the page has finished its start-up (the load widget gets its first text at the
 * end of it) and draws frames promptly again, so that pointer events are handled as they come. */
async function pageSettled(app) {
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

/** Stops whatever was started even when one step fails; the home goes last, after the
 * program's helper processes have let go of their caches in it. */
async function cleanUp({ display, app, home }) {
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

function homeWithPosition(content) {
  const home = makeHome();
  const dir = join(home.env.XDG_CONFIG_HOME, "com.zibrel.toolbar");
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, "bar_pos.txt"), content);
  return { home, file: join(dir, "bar_pos.txt") };
}

async function mappedBar(app, { x, y, height }) {
  return waitFor(
    async () => {
      const w = await app.window("main");
      return w && w.mapped && w.x === x && w.y === y && w.height === height ? w : null;
    },
    { what: `the bar mapped at (${x}, ${y})` },
  );
}

/** The grip's rectangle on the screen, in X pixels, from the window's place and the page's layout. */
async function gripOnScreen(app, scale) {
  const w = await app.window("main");
  const r = await app.exec(`const r = document.querySelector(".drag-handle").getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };`);
  const box = { left: w.x + r.x * scale, top: w.y + r.y * scale, right: w.x + (r.x + r.width) * scale, bottom: w.y + (r.y + r.height) * scale };
  return { ...box, cx: Math.round((box.left + box.right) / 2), cy: Math.round((box.top + box.bottom) / 2) };
}

/** Presses `button` at `from`, moves in `steps` even steps by `travel`, and leaves the button held. */
async function pressAndMove(display, button, from, travel, steps = 10) {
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

const release = (display, button) => display.x("xdotool", ["mouseup", String(button)]);

async function fileSays(file, text) {
  return waitFor(() => readFileSync(file, "utf8") === text, { what: `bar_pos.txt to hold "${text}"`, timeoutMs: 5000 }).catch(() =>
    assert.equal(readFileSync(file, "utf8"), text),
  );
}

describe("dragging the grip at scale 1", () => {
  let display;
  let app;
  let file;

  before(async () => {
    display = await startDisplay({ width: 1920, height: 1080 });
    const made = homeWithPosition("0 500");
    file = made.file;
    app = new App(display, { home: made.home });
    await app.start();
    await app.use("index.html");
    await mappedBar(app, { x: 0, y: 500, height: 64 });
    await pageSettled(app);
  });
  after(() => cleanUp({ display, app, home: app?.home }));

  test("the window follows the pointer's travel while held, and the release stores the final place", async () => {
    const grip = await gripOnScreen(app, 1);
    try {
      await pressAndMove(display, 1, { x: grip.cx, y: grip.cy }, { dx: 300, dy: -200 });
      await mappedBar(app, { x: 300, y: 300, height: 64 });
      await sleep(200);
      assert.equal(readFileSync(file, "utf8"), "0 500", "nothing is stored before the release");
    } finally {
      await release(display, 1);
    }
    await fileSays(file, "300 300");
    assert.equal((await app.window("main")).x, 300);
  });

  test("a press and release without moving stores the unchanged place", async () => {
    writeFileSync(file, "7 7");
    const grip = await gripOnScreen(app, 1);
    await display.x("xdotool", ["mousemove", String(grip.cx), String(grip.cy)]);
    await sleep(100);
    await display.x("xdotool", ["mousedown", "1"]);
    await sleep(300);
    await release(display, 1);
    await fileSays(file, "300 300");
  });

  test("a drag with another button moves nothing and stores nothing", async (t) => {
    for (const button of [3, 2]) {
      await t.test(`button ${button}`, async () => {
        const before_ = await app.window("main");
        const stored = readFileSync(file, "utf8");
        const grip = await gripOnScreen(app, 1);
        try {
          await pressAndMove(display, button, { x: grip.cx, y: grip.cy }, { dx: 200, dy: 100 });
          await sleep(300);
        } finally {
          await release(display, button);
        }
        await sleep(400);
        const after_ = await app.window("main");
        assert.deepEqual([after_.x, after_.y], [before_.x, before_.y]);
        assert.equal(readFileSync(file, "utf8"), stored);
      });
    }
  });

  test("a drag released away from the grip still stores where the window ended", async () => {
    // Toward the right edge, the window manager keeps part of the bar on screen and stops it
    // short of the pointer, so the release happens well to the right of the grip.
    const grip = await gripOnScreen(app, 1);
    const before_ = await app.window("main");
    const pointer = { x: 1915, y: grip.cy + 40 };
    try {
      await pressAndMove(display, 1, { x: grip.cx, y: grip.cy }, { dx: pointer.x - grip.cx, dy: pointer.y - grip.cy }, 12);
      await sleep(300);
    } finally {
      await release(display, 1);
    }
    const ended = await app.window("main");
    assert.equal(ended.y, before_.y + 40, "the window followed the pointer down");
    const gripNow = await gripOnScreen(app, 1);
    assert.ok(
      pointer.x > gripNow.right || pointer.x < gripNow.left || pointer.y > gripNow.bottom || pointer.y < gripNow.top,
      `the release at (${pointer.x}, ${pointer.y}) is outside the grip ${JSON.stringify(gripNow)}`,
    );
    await fileSays(file, `${ended.x} ${ended.y}`);
  });
});

describe("dragging the grip at GDK_SCALE=2", () => {
  let display;
  let app;
  let file;

  before(async () => {
    display = await startDisplay({ width: 1920, height: 1080 });
    // The logical area is 960 x 540: (0, 500) is pulled to the bottom edge, logical y 476.
    const made = homeWithPosition("0 500");
    file = made.file;
    app = new App(display, { home: made.home, scale: 2 });
    await app.start();
    await app.use("index.html");
    await mappedBar(app, { x: 0, y: 952, height: 128 });
    await pageSettled(app);
  });
  after(() => cleanUp({ display, app, home: app?.home }));

  test("the window moves by the pointer's travel and the stored place is logical", async () => {
    const grip = await gripOnScreen(app, 2);
    try {
      await pressAndMove(display, 1, { x: grip.cx, y: grip.cy }, { dx: 300, dy: -200 });
      await mappedBar(app, { x: 300, y: 752, height: 128 });
    } finally {
      await release(display, 1);
    }
    await fileSays(file, "150 376");
  });
});
