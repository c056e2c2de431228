// Starts the program on a virtual display, waits for the bar, and saves screenshots of the bar
// at work into artifacts/ (used by scripts/run.sh without a display): in the dark and the light
// theme, the results panel answering a calculation, the results panel offering an application
// and an open window, and the settings panel. With --docs it also writes the README's own
// pictures from them, so that they show the program as it is:
//   docs/bar.png, docs/bar-light.png            the bar with a calculation's answer
//   docs/apps-windows.png, docs/apps-windows-light.png   an application and a window offered
//   docs/settings.png, docs/settings-light.png  the settings panel
// Each screenshot is taken once the window shows the expected pixels of its page's new frame:
// a window is mapped, and resized, a little before the page has drawn into it.
import { execFileSync, spawn } from "node:child_process";
import { fileURLToPath } from "node:url";
import { Display, App, waitFor, sleep } from "../tests/e2e/lib/harness.mjs";
import { barReady, windowBecomes, pixel, reloadWith } from "../tests/e2e/lib/page_helpers.mjs";

// The search button's violet, left of its icon: the window is filled in the bar's own colour
// before the page draws, so only the page's drawing shows this.
const SEARCH_VIOLET = [0x74, 0x2b, 0xda];
const CARD = { dark: [0x22, 0x16, 0x33], light: [0xef, 0xe8, 0xfa] };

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
// A desktop behind the bar, as a person's would be: a soft gradient rather than Xvfb's black.
await display.x("hsetroot", ["-add", "#33415c", "-add", "#5c4d7d", "-gradient", "135"]).catch(() => {});
// An open window for the results panel to offer.
const terminal = spawn("xterm", ["-T", "Notes - Terminal", "-geometry", "50x16+40+520"], {
  env: { ...process.env, ...display.env },
  stdio: "ignore",
});
const app = new App(display);

/** Types `text` into the box and waits until the panel shows rows of every `kinds` class. */
async function ask(text, kinds) {
  await app.exec(`const i = document.getElementById("search-input"); i.focus(); i.value = ""; i.dispatchEvent(new Event("input"));`);
  await app.wd("POST", `/element/${Object.values(await app.wd("POST", "/element", { using: "css selector", value: "#search-input" }))[0]}/value`, { text });
  await waitFor(
    () => app.exec(`return arguments[0].every((k) => document.querySelector("#search-history .result-row." + k))`, [kinds]),
    { what: `rows ${kinds.join(", ")} for ${text}`, timeoutMs: 20000 },
  );
  await waitFor(async () => ((await app.window("main")) || {}).height > 100, { what: "the window grown for the panel" });
  // The panel settles once every kind has answered.
  await sleep(1200);
  await app.execAsync("requestAnimationFrame(() => requestAnimationFrame(() => done(true)))");
}

/** The screen's strip holding the bar and its panel, with a margin, as a picture. */
async function panelPicture(shotName, theme) {
  const w = await app.window("main");
  const panel = await app.exec(`const r = document.getElementById("search-history").getBoundingClientRect();
    return [Math.round(r.left + 3), Math.round(r.top + r.height / 2), Math.round(r.bottom)];`);
  const file = await screenshotShowing(display, shotName, [w.x + panel[0], w.y + panel[1]], CARD[theme], 24);
  const height = Math.min(display.height - w.y, panel[2] + 40);
  return { file, crop: `${display.width}x${height}+0+${w.y}` };
}

function write(file, crop, name) {
  execFileSync("convert", [file, ...(crop ? ["-crop", crop, "+repage"] : []), docsDir + name]);
  console.log("written:", docsDir + name);
}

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
  console.log("screenshot:", await screenshotShowing(display, "bar.png", [bar.x + spot[0], bar.y + spot[1]], SEARCH_VIOLET, 20));

  for (const theme of ["dark", "light"]) {
    const suffix = theme === "dark" ? "" : "-light";
    await reloadWith(app, { "zb-theme": theme });
    await windowBecomes(app, { height: 64 }, "the bar");

    await ask("(12+30)*2", ["result-calc"]);
    const calc = await panelPicture(`bar-calculation${suffix}.png`, theme);
    console.log("screenshot:", calc.file);
    if (docs) write(calc.file, calc.crop, `bar${suffix}.png`);

    await ask("term", ["result-app", "result-window"]);
    const offers = await panelPicture(`bar-apps-windows${suffix}.png`, theme);
    console.log("screenshot:", offers.file);
    if (docs) write(offers.file, offers.crop, `apps-windows${suffix}.png`);

    await app.exec(`document.getElementById("search-input").blur()`);
    await windowBecomes(app, { height: 64 }, "the bar");
    await app.exec(`document.getElementById("settings-btn").click()`);
    const panel = await windowBecomes(app, { width: 720 }, "the settings panel");
    // The card's header, right of its title.
    const head = await app.exec(`const c = document.querySelector("#settings-modal .modal-card").getBoundingClientRect();
      return [Math.round(c.left + c.width * 0.6), Math.round(c.top + 12)];`);
    const settingsShot = await screenshotShowing(display, `settings${suffix}.png`, [panel.x + head[0], panel.y + head[1]], CARD[theme]);
    console.log("screenshot:", settingsShot);
    // The panel with some of the desktop around it.
    const m = 32;
    if (docs) write(settingsShot, `${panel.width + 2 * m}x${panel.height + 2 * m}+${Math.max(0, panel.x - m)}+${Math.max(0, panel.y - m)}`, `settings${suffix}.png`);
    await app.exec(`document.getElementById("modal-close").click()`);
    await windowBecomes(app, { height: 64 }, "the bar");
  }
} finally {
  terminal.kill();
  await app.stop();
  await display.stop();
}
