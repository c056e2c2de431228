// What using a panel leaves behind in the program's memory, with the default opaque bar:
//   node bench/panel_memory.mjs [runs=3] [idle_seconds=30]
// Prints the total PSS of the program and its engine processes 10 s after the bar shows, then
// idle_seconds after the settings panel, the site picker or the results panel was opened and
// closed, beside the reference program (the same bar page in a bare WebKitGTK view) measured the
// same way with no panel; medians. Then the sizes the bar's window took while a ten-letter word
// was typed with the results panel open and installed applications answering.
import { spawn } from "node:child_process";
import { join } from "node:path";
import { App, Display, makeHome, offlineEnv, repoRoot, sleep, waitFor } from "../tests/e2e/lib/harness.mjs";
import { KEY, barReady, click, closeSettings, keys, openSettings } from "../tests/e2e/lib/page_helpers.mjs";
import { cpuTicks, median, processTree, totalPssKiB } from "./lib.mjs";

const referencePath = process.env.ZB_REFERENCE || join(repoRoot, "build", "zibrel-reference");

const runs = Number(process.argv[2] || 3);
const idleSeconds = Number(process.argv[3] || 30);
const pss = (app) => totalPssKiB(processTree(app.pid)) / 1024;
const cpuWindowSeconds = 20;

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
    // The search history fills the panel as soon as the box takes the cursor.
    await click(app, "#search-input");
    await waitFor(async () => (await height(app)) > 64, { what: "the results panel's window" });
    await sleep(1000);
    await keys(app, KEY.Escape);
    await waitFor(async () => (await height(app)) === 64, { what: "the bar's window" });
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

/** The distinct sizes the bar's window took from the box's click to the tenth letter. */
async function resizesWhileTyping(display) {
  const app = await new App(display).start();
  let out = "";
  let watch;
  let first;
  try {
    await app.use("index.html");
    await barReady(app);
    await app.exec(`localStorage.setItem("zb-history", JSON.stringify(["alpha", "bravo", "charlie"]))`);
    const bar = await app.window("main");
    const id = bar.id;
    first = bar.height;
    watch = spawn("stdbuf", ["-oL", "xev", "-id", id, "-event", "structure"], { env: { ...process.env, ...display.env }, stdio: ["ignore", "pipe", "ignore"] });
    watch.stdout.on("data", (d) => (out += d));
    await sleep(500);
    await click(app, "#search-input");
    await display.x("xdotool", ["type", "--delay", "120", "calculator"]);
    await sleep(1500);
  } finally {
    watch?.kill();
    await app.stop();
  }
  const heights = [first, ...[...out.matchAll(/ConfigureNotify event.*?height (\d+)/gs)].map((m) => Number(m[1]))];
  return heights.filter((h, i) => i === 0 || h !== heights[i - 1]);
}

const display = await new Display().start();
try {
  const refs = [];
  for (let i = 0; i < runs; i++) refs.push(await reference(display));
  const ref = median(refs);
  console.log(`reference, no panel: PSS ${ref.toFixed(1)} MiB (median of ${runs})\n`);
  console.log(`| panel | PSS before (MiB) | PSS ${idleSeconds} s after it closed (MiB) | after / reference | idle processor before / after, % of a core over ${cpuWindowSeconds} s |\n|---|---|---|---|---|`);
  for (const [name, use] of Object.entries(panels)) {
    const all = [];
    for (let i = 0; i < runs; i++) all.push(await once(display, use));
    const m = (k) => median(all.map((r) => r[k]));
    console.log(`| ${name} | ${m("before").toFixed(1)} | ${m("after").toFixed(1)} | ${(m("after") / ref).toFixed(2)} | ${m("cpuBefore").toFixed(2)} / ${m("cpuAfter").toFixed(2)} |`);
  }
  const sizes = await resizesWhileTyping(display);
  console.log(`\nwindow heights while "calculator" was typed into the open panel: ${sizes.join(" → ")} (${Math.max(0, sizes.length - 1)} resizes)`);
} finally {
  await display.stop();
}
