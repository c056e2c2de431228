// Dragging the bar by its grip with a real pointer (xdotool on Xvfb): the window follows the
// pointer's travel while the button is held, and the final place is stored in logical pixels.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync, readFileSync } from "node:fs";
import { App, waitFor, sleep } from "./lib/harness.mjs";
import { startDisplay, windowBecomes, xClick } from "./lib/page_helpers.mjs";
import { homeWithPosition, cleanUp, pageSettled, gripOnScreen, pressAndMove } from "./lib/window_helpers.mjs";

/** Starts the program, waits for its bar mapped `at`, and for its page to settle. */
async function barStarted(app, at) {
  await app.start();
  await app.use("index.html");
  await windowBecomes(app, at);
  await pageSettled(app);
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
    await barStarted(app, { x: 0, y: 500, height: 64 });
  });
  after(() => cleanUp({ display, app, home: app?.home }));

  // The bar is 1860 wide on a 1920-wide monitor: past x = 60 it would leave the screen, so it is
  // held at the right edge there.
  test("the window follows the pointer's travel while held, wholly on the monitor, and the release stores the final place", async () => {
    const grip = await gripOnScreen(app, 1);
    try {
      await pressAndMove(display, grip.centre, { dx: 300, dy: -200 });
      await windowBecomes(app, { x: 60, y: 300, height: 64 });
      await sleep(200);
      assert.equal(readFileSync(file, "utf8"), "0 500", "nothing is stored before the release");
    } finally {
      await release(display, 1);
    }
    await fileSays(file, "60 300");
    assert.equal((await app.window("main")).x, 60);
  });

  test("a press and release without moving stores the unchanged place", async () => {
    writeFileSync(file, "7 7");
    const grip = await gripOnScreen(app, 1);
    await display.x("xdotool", ["mousemove", String(grip.cx), String(grip.cy)]);
    await sleep(100);
    await display.x("xdotool", ["mousedown", "1"]);
    await sleep(300);
    await release(display, 1);
    await fileSays(file, "60 300");
  });

  test("a drag with another button moves nothing and stores nothing", async (t) => {
    for (const button of [3, 2]) {
      await t.test(`button ${button}`, async () => {
        const before_ = await app.window("main");
        const stored = readFileSync(file, "utf8");
        const grip = await gripOnScreen(app, 1);
        try {
          await pressAndMove(display, grip.centre, { dx: 200, dy: 100 }, { button });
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
      await pressAndMove(display, grip.centre, { dx: pointer.x - grip.cx, dy: pointer.y - grip.cy }, { steps: 12 });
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
    // The logical area is 960 x 540: (0, 500) is pulled to the bottom edge, logical y 476.
    display = await startDisplay({ width: 1920, height: 1080 });
    const made = homeWithPosition("0 500");
    file = made.file;
    app = new App(display, { home: made.home, scale: 2 });
    await barStarted(app, { x: 0, y: 952, height: 128 });
  });
  after(() => cleanUp({ display, app, home: app?.home }));

  // 900 logical pixels wide on a 960-wide logical monitor: held at the right edge, logical x 60.
  test("the window moves by the pointer's travel, wholly on the monitor, and the stored place is logical", async () => {
    const grip = await gripOnScreen(app, 2);
    try {
      await pressAndMove(display, grip.centre, { dx: 300, dy: -200 });
      await windowBecomes(app, { x: 120, y: 752, height: 128 });
    } finally {
      await release(display, 1);
    }
    await fileSays(file, "60 376");
  });
});

describe("dragging the grip while the results panel is open above a bottom bar", () => {
  let display;
  let app;
  let file;

  before(async () => {
    display = await startDisplay({ width: 1920, height: 1080 });
    const made = homeWithPosition("60 1016");
    file = made.file;
    app = new App(display, { home: made.home });
    await barStarted(app, { x: 60, y: 1016, height: 64 });
    await app.exec(`localStorage.setItem("zb-history", JSON.stringify(["alpha", "bravo", "charlie"]))`);
  });
  after(() => cleanUp({ display, app, home: app?.home }));

  test("the panel closes first and the bar's own place moved by the travel is stored", async () => {
    const box = await app.exec(`const r = document.getElementById("search-input").getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];`);
    await xClick(app, ...box);
    const grown = await waitFor(async () => {
      const w = await app.window("main");
      return w.height > 64 && w.y < 1016 ? w : null;
    }, { what: "the window grown above the bar for the history" });
    const grip = await gripOnScreen(app, 1);
    try {
      await pressAndMove(display, grip.centre, { dx: 200, dy: -300 });
      // The panel's height is not carried along: the window is the bar's size where it was dragged,
      // held at the right edge.
      await windowBecomes(app, { x: 60, y: 716, height: 64 }).catch(async (e) => { console.log("DBG", JSON.stringify(await app.window("main")), JSON.stringify(grown), JSON.stringify(grip), readFileSync(file, "utf8")); throw e; });
    } finally {
      await release(display, 1);
    }
    await fileSays(file, "60 716");
    assert.ok(grown.y < 716 - 64, "the grown window's own corner would have been stored higher");
    assert.equal(await app.exec(`return document.getElementById("search-history").classList.contains("hidden")`), true);
  });
});
