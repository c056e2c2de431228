// Starts the program on a virtual display, waits for the bar, and saves screenshots of the
// bar and of the open settings panel into artifacts/ (used by scripts/run.sh without a display).
// With --docs it also writes the README's own pictures, docs/bar.png (the bar's strip of the
// screen) and docs/settings.png (the whole screen), so that they show the program as it is.
// Each screenshot is taken once the window shows the expected pixels of its page's new frame:
// a window is mapped, and resized, a little before the page has drawn into it.
import { copyFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { fileURLToPath } from "node:url";
import { Display, App, waitFor } from "../tests/e2e/lib/harness.mjs";
import { barReady, windowBecomes, pixel } from "../tests/e2e/lib/page_helpers.mjs";

// The search button's violet, left of its icon: the window is filled in the bar's own colour
// before the page draws, so only the page's drawing shows this.
const SEARCH_VIOLET = [0x74, 0x2b, 0xda];
const DARK_CARD = [0x22, 0x16, 0x33];

/** Takes screenshots until the pixel at `at` is `want` (within a few levels), up to 30 s;
 *  past that the last one is kept with a warning rather than ending the run. */
async function screenshotShowing(display, name, [x, y], want, tolerance = 4) {
  let file;
  let got;
  const end = Date.now() + 30000;
  do {
    file = await display.screenshot(name);
    got = await pixel(display, file, x, y);
    if (got.every((c, i) => Math.abs(c - want[i]) <= tolerance)) return file;
  } while (Date.now() < end);
  console.warn(`warning: ${name} shows ${got} at ${x},${y} instead of ${want}`);
  return file;
}

const docs = process.argv.includes("--docs");
const docsDir = fileURLToPath(new URL("../docs/", import.meta.url));

const display = await new Display().start();
const app = new App(display);
try {
  await app.start();
  await app.use("index.html");
  await barReady(app, 20000);
  const bar = await waitFor(async () => {
    const w = await app.window("main");
    return w && w.mapped && (await app.window("splash")) === null ? w : null;
  }, { what: "the bar, with the splash gone", timeoutMs: 30000 });
  console.log("bar shown:", JSON.stringify(bar));
  const spot = await app.exec(`const b = document.getElementById("search-btn").getBoundingClientRect();
    return [Math.round(b.left + 8), Math.round(b.top + b.height / 2)];`);
  const barShot = await screenshotShowing(display, "bar.png", [bar.x + spot[0], bar.y + spot[1]], SEARCH_VIOLET, 20);
  console.log("screenshot:", barShot);
  if (docs) {
    // The strip of the screen the bar lies in, with its shadow.
    const strip = `${display.width}x${bar.height + 16}+0+${Math.max(0, bar.y - 8)}`;
    execFileSync("convert", [barShot, "-crop", strip, "+repage", docsDir + "bar.png"]);
    console.log("written:", docsDir + "bar.png");
  }
  await app.exec(`document.getElementById("settings-btn").click()`);
  const panel = await windowBecomes(app, { width: 720 }, "the settings panel");
  // The card's header, right of its title.
  const head = await app.exec(`const c = document.querySelector("#settings-modal .modal-card").getBoundingClientRect();
    return [Math.round(c.left + c.width * 0.6), Math.round(c.top + 12)];`);
  const settingsShot = await screenshotShowing(display, "settings.png", [panel.x + head[0], panel.y + head[1]], DARK_CARD);
  console.log("screenshot:", settingsShot);
  if (docs) {
    copyFileSync(settingsShot, docsDir + "settings.png");
    console.log("written:", docsDir + "settings.png");
  }
} finally {
  await app.stop();
  await display.stop();
}
