// What using a panel leaves behind in the program's memory, with the default opaque bar:
//   node bench/panel_memory.mjs [runs=3] [idle_seconds=30]
// Prints the total PSS of the program and its engine processes 10 s after the bar shows, then
// idle_seconds after the settings panel (opaque, drawn without the compositor) or the results
// panel (see-through beside it, so composited while open) was opened and closed; medians.
import { Display, sleep, waitFor } from "../tests/e2e/lib/harness.mjs";
import { App } from "../tests/e2e/lib/harness.mjs";
import { KEY, barReady, click, closeSettings, keys, openSettings } from "../tests/e2e/lib/page_helpers.mjs";
import { median, processTree, totalPssKiB } from "./lib.mjs";

const runs = Number(process.argv[2] || 3);
const idleSeconds = Number(process.argv[3] || 30);
const pss = (app) => totalPssKiB(processTree(app.pid)) / 1024;

const height = async (app) => (await app.window("main"))?.height;

const panels = {
  settings: async (app) => {
    await openSettings(app);
    await sleep(1000);
    await closeSettings(app);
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
    await use(app);
    await sleep(idleSeconds * 1000);
    return { before, after: pss(app) };
  } finally {
    await app.stop();
  }
}

const display = await new Display().start();
try {
  console.log(`| panel | PSS before (MiB) | PSS ${idleSeconds} s after it closed (MiB) |\n|---|---|---|`);
  for (const [name, use] of Object.entries(panels)) {
    const all = [];
    for (let i = 0; i < runs; i++) all.push(await once(display, use));
    const m = (k) => median(all.map((r) => r[k])).toFixed(1);
    console.log(`| ${name} | ${m("before")} | ${m("after")} |`);
  }
} finally {
  await display.stop();
}
