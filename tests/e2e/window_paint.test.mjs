// No black flashes: dumps of the bar's window taken every 50 ms from each open and close of a
// panel never show the window black.
// Under Xvfb without a compositing manager a transparent window that its page has not painted
// yet shows black, which is what a person sees flash at every start and panel change.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { App, waitFor, sleep } from "./lib/harness.mjs";
import { blackFrames } from "./lib/frames.mjs";
import { startDisplay, barReady, barWindow, click, windowBecomes } from "./lib/page_helpers.mjs";

describe("windows are never shown black", () => {
  let display;
  let app;
  let barId;
  let startFrames;

  before(async () => {
    display = await startDisplay();
    app = new App(display);
    await app.start();
    // The bar's window exists, unmapped, from the start; it is shown once the splash is done.
    const bar = await waitFor(() => app.window("main"), { what: "the bar's window", timeoutMs: 30000 });
    barId = bar.id;
    assert.equal(bar.mapped, false, "the bar is still hidden behind the splash");
    startFrames = blackFrames(display, barId, 10000, "start");
  });

  after(async () => {
    await app?.stop();
    await display?.stop();
  });

  test("the bar's frames from the moment it is shown at start are never black", async () => {
    assert.deepEqual(await startFrames, []);
  });

  test("opening and closing each panel never shows the window black", async () => {
    await app.use("index.html");
    await barReady(app);
    await barWindow(app);
    const steps = [
      ["#settings-btn", { width: 720 }, "settings opened"],
      ["#modal-close", { height: 64 }, "settings closed"],
      ["#site-current", { width: 560 }, "picker opened"],
      ["#picker-close", { height: 64 }, "picker closed"],
    ];
    const black = [];
    for (const [css, size, what] of steps) {
      const [found] = await Promise.all([blackFrames(display, barId, 2500, what), sleep(60).then(() => click(app, css))]);
      black.push(...found);
      await windowBecomes(app, size, what);
    }
    // A few seconds after its window has kept one size, an opaque page leaves the compositor
    // for the software path, whose first frame must not be an empty one either.
    black.push(...(await blackFrames(display, barId, 4500, "bar settled after the picker")));
    assert.deepEqual(black, []);
  });
});
