// What using a panel leaves behind in the program's memory and processor, with the default
// opaque bar:
//   node bench/panel_memory.mjs [runs=3] [idle_seconds=30]
// Prints the total PSS of the program and its engine processes 10 s after the bar shows, then
// idle_seconds after the settings panel, the site picker or the results panel was opened and
// closed, beside the reference program (the same bar page in a bare WebKitGTK view) measured the
// same way with no panel, and the idle processor over 10 s before and after; medians.
// ZB_PANELS (e.g. "results,picker") measures only those panels. Then the sizes the bar's window
// took, and the host's open_results calls, while a ten-letter word was typed with installed
// applications and suggestions answering.
import { spawn } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { App, Display, makeHome, offlineEnv, repoRoot, sleep, waitFor } from "../tests/e2e/lib/harness.mjs";
import { KEY, barReady, click, closeSettings, keys, openSettings } from "../tests/e2e/lib/page_helpers.mjs";
import { startSuggestServer, openSearch } from "../tests/e2e/lib/suggest_server.mjs";
import { cpuTicks, median, processTree, totalPssKiB } from "./lib.mjs";

const referencePath = process.env.ZB_REFERENCE || join(repoRoot, "build", "zibrel-reference");

const runs = Number(process.argv[2] || 3);
const idleSeconds = Number(process.argv[3] || 30);
const pss = (app) => totalPssKiB(processTree(app.pid)) / 1024;
const cpuWindowSeconds = 10;

/** The program's processor use over a quiet stretch, in % of one core. */
async function idleCpu(app) {
  const before = cpuTicks(processTree(app.pid));
  await sleep(cpuWindowSeconds * 1000);
  return ((cpuTicks(processTree(app.pid)) - before) / 100 / cpuWindowSeconds) * 100;
}

const height = async (app) => (await app.window("main"))?.height;

const panels = {
  settings: async (app) => {
    await openSettings(app);
    await sleep(1000);
    await closeSettings(app);
  },
  picker: async (app) => {
    await click(app, "#site-current");
    await waitFor(async () => (await height(app)) > 64, { what: "the picker's window" });
    await sleep(1000);
    await click(app, "#picker-close");
    await waitFor(async () => (await height(app)) === 64, { what: "the bar's window" });
  },
  results: async (app) => {
    // The search history fills the panel as soon as the box takes the cursor; a word typed, then
    // Escape closes the panel and a second Escape leaves the box, as a person done searching does.
    await click(app, "#search-input");
    await waitFor(async () => (await height(app)) > 64, { what: "the results panel's window" });
    await app.display.x("xdotool", ["type", "--delay", "120", "bravo"]);
    await sleep(1000);
    await keys(app, KEY.Escape);
    await waitFor(async () => (await height(app)) === 64, { what: "the bar's window" });
    await keys(app, KEY.Escape);
  },
};

async function once(display, use) {
  const app = await new App(display).start();
  try {
    await app.use("index.html");
    await barReady(app);
    await app.exec(`localStorage.setItem("zb-history", JSON.stringify(["alpha", "bravo", "charlie"]))`);
    await sleep(10000);
    const before = pss(app);
    const cpuBefore = await idleCpu(app);
    await use(app);
    await sleep(idleSeconds * 1000);
    const after = pss(app);
    return { before, after, cpuBefore, cpuAfter: await idleCpu(app) };
  } finally {
    await app.stop();
  }
}

async function reference(display) {
  const home = makeHome();
  const env = { ...process.env, ...display.env, ...home.env, ...offlineEnv };
  delete env.WAYLAND_DISPLAY;
  const child = spawn(referencePath, [], { env, stdio: "ignore" });
  try {
    await sleep(10000 + idleSeconds * 1000);
    return totalPssKiB(processTree(child.pid)) / 1024;
  } finally {
    child.kill("SIGTERM");
    await new Promise((r) => child.on("exit", r));
    home.remove();
  }
}

/** Installed applications that answer the letters of "calculator" as they are typed. */
function installApps(home) {
  const dir = join(home.env.XDG_DATA_HOME, "applications");
  mkdirSync(dir, { recursive: true });
  for (const [id, name] of [["calc", "Calculator"], ["calendar", "Calendar"], ["calcsheet", "Calc Sheets"], ["callrec", "Call Recorder"]]) {
    writeFileSync(join(dir, `zb-bench-${id}.desktop`), `[Desktop Entry]\nType=Application\nName=${name}\nExec=true\nIcon=utilities-terminal\n`);
  }
}

/** The sizes the bar's window took from the box's click to the tenth letter, and the host's
 *  open_results calls per typed letter, with installed applications and suggestions answering. */
async function resizesWhileTyping(display) {
  // Three completions of any text after 40 ms, as a nearby service would.
  const suggest = await startSuggestServer((site, text) => ({ ...openSearch(text, [`${text} one`, `${text} two`, `${text} three`]), delayMs: 40 }));
  const home = makeHome();
  installApps(home);
  const app = await new App(display, { home, args: ["--verbose"], env: { ZB_SUGGEST_BASE: suggest.base } }).start();
  let out = "";
  let watch;
  let first;
  let calls = 0;
  try {
    await app.use("index.html");
    await barReady(app);
    await app.exec(`localStorage.setItem("zb-history", JSON.stringify(["alpha", "bravo", "charlie"])); localStorage.setItem("zb-suggest", "on")`);
    const bar = await app.window("main");
    const id = bar.id;
    first = bar.height;
    watch = spawn("stdbuf", ["-oL", "xev", "-id", id, "-event", "structure"], { env: { ...process.env, ...display.env }, stdio: ["ignore", "pipe", "ignore"] });
    watch.stdout.on("data", (d) => (out += d));
    await sleep(500);
    await click(app, "#search-input");
    await sleep(1000);
    const openCalls = () => app.proc.out.stderr.split("\n").filter((l) => l.includes("command open_results")).length;
    const atStart = openCalls();
    await display.x("xdotool", ["type", "--delay", "120", "calculator"]);
    await sleep(1500);
    calls = openCalls() - atStart;
  } finally {
    watch?.kill();
    await app.stop();
    await suggest.close();
  }
  const heights = [first, ...[...out.matchAll(/ConfigureNotify event.*?height (\d+)/gs)].map((m) => Number(m[1]))];
  return { sizes: heights.filter((h, i) => i === 0 || h !== heights[i - 1]), calls };
}

const display = await new Display().start();
try {
  const refs = [];
  for (let i = 0; i < runs; i++) refs.push(await reference(display));
  const ref = median(refs);
  console.log(`reference, no panel: PSS ${ref.toFixed(1)} MiB (median of ${runs})\n`);
  console.log(`| panel | PSS before (MiB) | PSS ${idleSeconds} s after it closed (MiB) | after / reference | idle processor before / after, % of a core over ${cpuWindowSeconds} s |\n|---|---|---|---|---|`);
  // ZB_PANELS=results,picker measures only those.
  const chosen = (process.env.ZB_PANELS || "").split(",").filter(Boolean);
  for (const [name, use] of Object.entries(panels).filter(([n]) => !chosen.length || chosen.includes(n))) {
    const all = [];
    for (let i = 0; i < runs; i++) all.push(await once(display, use));
    const m = (k) => median(all.map((r) => r[k]));
    console.log(`| ${name} | ${m("before").toFixed(1)} | ${m("after").toFixed(1)} | ${(m("after") / ref).toFixed(2)} | ${m("cpuBefore").toFixed(2)} / ${m("cpuAfter").toFixed(2)} |`);
  }
  const { sizes, calls } = await resizesWhileTyping(display);
  console.log(`\nwindow heights from the box's click through "calculator" typed with applications and suggestions answering: ${sizes.join(" → ")} (${Math.max(0, sizes.length - 1)} resizes)`);
  console.log(`open_results calls while the ten letters were typed: ${calls} (${(calls / 10).toFixed(1)} a letter)`);
} finally {
  await display.stop();
}
