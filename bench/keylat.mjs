// Key press -> pixels on screen, measured from outside both programs: the bar and the
// reference (the same bar page in a bare WebKitGTK view, typing into the box with no host
// behind it), side by side in one run on one virtual display, by the X meter in bench/keylat/
// (XTest sends the key, XDamage and pixel grabs of the root window see the change).
//   node bench/keylat.mjs [rounds=5] [cycles=5]
// Each round types "term calc fire 2+2" letter by letter and erases it, cycles times
// (150 keys a round with cycles=5), into each program in turn; the figures are the medians over
// the rounds of each round's median, p95 and p99. Cases: the bar with its results panel
// answering (20 installed applications; the first letter of each word is typed with the panel
// closed, the others change its rows), and the reference; each without and then with a
// compositing manager (xcompmgr) when one is installed.
// Programs run without WebDriver, as a person starts them: nothing else is attached.
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { Display, makeHome, offlineEnv, programPath, repoRoot, sleep, waitFor } from "../tests/e2e/lib/harness.mjs";
import { makeAppsTree } from "../tests/e2e/lib/apps_tree.mjs";
import { median, processTree, totalPssKiB } from "./lib.mjs";

const rounds = Number(process.argv[2] || 5);
const cycles = Number(process.argv[3] || 5);
const referencePath = process.env.ZB_REFERENCE || join(repoRoot, "build", "zibrel-reference");
const WORDS = "term calc fire 2+2";

// The meter, built once into the build folder.
const meterDir = join(repoRoot, "build", "bench");
const meter = join(meterDir, "keylat");
mkdirSync(meterDir, { recursive: true });
execFileSync("cc", ["-O2", "-o", meter, join(repoRoot, "bench", "keylat", "keylat.c"),
                    "-lX11", "-lXext", "-lXtst", "-lXdamage", "-lXfixes"], { stdio: "inherit" });

const APPS = [
  ["terminal", "Terminal"], ["termius", "Termius"], ["calculator", "Calculator"], ["calendar", "Calendar"],
  ["firefox", "Firefox Web Browser"], ["files", "Files"], ["text-editor", "Text Editor"], ["writer", "LibreOffice Writer"],
  ["calc-sheet", "LibreOffice Calc"], ["vim", "Vim"], ["fonts", "Fonts"], ["firewall", "Firewall Configuration"],
  ["maps", "Maps"], ["clocks", "Clocks"], ["contacts", "Contacts"], ["weather", "Weather"], ["photos", "Photos"],
  ["music", "Music"], ["videos", "Videos"], ["settings", "Settings"],
].map(([id, name]) => ({ id: `${id}.desktop`, name, exec: `zb-bench-${id}`, icon: `zb-bench-${id}` }));

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1))];
}

async function windowOf(display, pid, what) {
  return waitFor(async () => {
    for (const p of [pid, ...processTree(pid)]) {
      const out = await display.x("xdotool", ["search", "--onlyvisible", "--pid", String(p)]).catch(() => "");
      const ids = out.split("\n").filter(Boolean);
      for (const id of ids) {
        const geo = await display.x("xdotool", ["getwindowgeometry", "--shell", id]);
        const v = Object.fromEntries(geo.trim().split("\n").map((l) => l.split("=")));
        if (Number(v.WIDTH) > 600 && Number(v.HEIGHT) >= 40) return { id, x: Number(v.X), y: Number(v.Y), width: Number(v.WIDTH), height: Number(v.HEIGHT) };
      }
    }
    return null;
  }, { what, timeoutMs: 30000, intervalMs: 200 });
}

/** Starts one program as a person would (no WebDriver), clicks into its search box, and waits
 *  until its window is still. */
async function startProgram(display, kind) {
  const home = makeHome();
  const tree = makeAppsTree(home, APPS);
  const env = { ...process.env, ...display.env, ...home.env, ...offlineEnv, ...tree.env };
  delete env.WAYLAND_DISPLAY;
  const program = kind === "reference" ? referencePath : programPath;
  const child = spawn(program, [], { env, cwd: home.home, stdio: "ignore" });
  await windowOf(display, child.pid, `${kind} window`);
  await sleep(kind === "reference" ? 3000 : 4000); // past the splash and the first paints
  return { child, home, win: await windowOf(display, child.pid, `${kind} window`) };
}

async function stopProgram(p) {
  p.child.kill("SIGTERM");
  await new Promise((r) => (p.child.exitCode !== null ? r() : p.child.once("exit", r)));
  p.home.remove();
}

function parse(out, label) {
  const figures = {};
  for (const line of out.split("\n")) {
    const m = line.match(new RegExp(`^${label} (\\S+) n=(\\d+) misses=(\\d+) .*median=([\\d.]+) p95=([\\d.]+) p99=([\\d.]+)`));
    if (m) figures[m[1]] = { n: Number(m[2]), misses: Number(m[3]), median: Number(m[4]), p95: Number(m[5]), p99: Number(m[6]) };
  }
  return figures;
}

async function measure(display, kind, label) {
  const p = await startProgram(display, kind);
  try {
    // The search box sits at the same place in both: the page's layout at the same width.
    const box = boxPoint(p.win);
    await display.x("xdotool", ["mousemove", String(box.x), String(box.y), "click", "1"]);
    await sleep(800);
    const csv = join(repoRoot, "artifacts", `keylat-${label}.csv`);
    mkdirSync(join(repoRoot, "artifacts"), { recursive: true });
    const out = await new Promise((resolve, reject) => {
      const m = spawn(meter, ["-w", p.win.id, "-s", WORDS, "-c", String(cycles), "-p", "120", "-q", "100", "-t", "1000", "-o", csv, "-l", label],
                      { env: { ...process.env, ...display.env }, stdio: ["ignore", "pipe", "pipe"] });
      let text = "";
      m.stdout.on("data", (d) => (text += d));
      m.on("exit", (code) => (code === 0 ? resolve(text) : reject(new Error(`keylat exited ${code}`))));
    });
    const pss = totalPssKiB(processTree(p.child.pid)) / 1024;
    return { ...parse(out, label), pss, raw: out };
  } finally {
    await stopProgram(p);
  }
}

// The search box's middle in the bar page at 1860 px (the box spans x 109-439, y 14-50 there).
function boxPoint(win) {
  return { x: win.x + 200, y: win.y + 32 };
}

const display = await new Display({ width: 1920, height: 1080 }).start();
const haveCompositor = !!execFileSync("sh", ["-c", "command -v xcompmgr || true"]).toString().trim();
const results = {};
try {
  for (const composited of haveCompositor ? [false, true] : [false]) {
    let compositor = null;
    if (composited) {
      compositor = spawn("xcompmgr", [], { env: { ...process.env, ...display.env }, stdio: "ignore" });
      await sleep(1000);
    }
    for (let r = 0; r < rounds; r++) {
      for (const kind of ["bar", "reference"]) {
        const label = `${kind}${composited ? "-composited" : ""}`;
        const got = await measure(display, kind, label);
        (results[label] ||= []).push(got);
        console.log(`round ${r + 1} ${label}: key->pixels median ${got["key->pixels"]?.median} p99 ${got["key->pixels"]?.p99} ms, last paint median ${got["key->last-paint"]?.median} ms, PSS ${got.pss.toFixed(1)} MiB`);
      }
    }
    if (compositor) compositor.kill();
  }
} finally {
  await display.stop();
}

const med = (rows, key, stat) => {
  const v = rows.map((r) => r[key]?.[stat]).filter((x) => Number.isFinite(x));
  return v.length ? median(v).toFixed(1) : "—";
};
console.log(`\nkey -> pixels, ${rounds} rounds of ${cycles} cycles of "${WORDS}" (medians of the rounds' figures, ms)`);
console.log("| case | key->pixels median | p95 | p99 | panel-open keys median | key->last paint median | p99 | PSS after typing (MiB) | keys that changed no pixel |");
console.log("|---|---|---|---|---|---|---|---|---|");
for (const [label, rows] of Object.entries(results)) {
  const pss = median(rows.map((r) => r.pss)).toFixed(1);
  console.log(`| ${label} | ${med(rows, "key->pixels", "median")} | ${med(rows, "key->pixels", "p95")} | ${med(rows, "key->pixels", "p99")} | ` +
              `${med(rows, "key->pixels[panel-open]", "median")} | ${med(rows, "key->last-paint", "median")} | ${med(rows, "key->last-paint", "p99")} | ${pss} | ${rows.reduce((n, r) => n + (r["key->pixels"]?.misses ?? 0), 0)} |`);
}
