// Side-by-side figures of the program and the reference (the same bar page in a bare
// WebKitGTK view), measured in one run on one virtual display; medians of several runs.
//   node bench/perf.mjs [runs=3] [idle_seconds=30]
// Prints: PSS 10 s and idle_seconds after the bar shows (opaque and translucent), split by
// process and kind of memory, exec -> first window mapped, get_config round trips (alone and under
// load), 10,000 concurrent calls, idle processor use over 60 s.
import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { App, Display, makeHome, offlineEnv, programPath, repoRoot, sleep, waitFor } from "../tests/e2e/lib/harness.mjs";
import { MapWatch, cpuTicks, median, processName, processTree, pssBreakdownKiB, totalPssKiB } from "./lib.mjs";

const runs = Number(process.argv[2] || 3);
const idleSeconds = Number(process.argv[3] || 30);
const referencePath = process.env.ZB_REFERENCE || join(repoRoot, "build", "zibrel-reference");
const ticksPerSecond = 100; // USER_HZ on Linux
// ZB_BEFORE names an earlier build of the program, measured opaque beside the others in each run.
const beforePath = process.env.ZB_BEFORE || null;
// ZB_PERF_QUICK=1 keeps the start-up and memory figures only: no translucent variant, no idle
// processor minute, no bridge figures.
const quick = process.env.ZB_PERF_QUICK === "1";
const cpuSeconds = quick ? 0 : 60;


/** Total PSS and, per process, its split by kind of mapping (MiB). */
function memory(root) {
  const processes = processTree(root).map((pid) => {
    const split = pssBreakdownKiB(pid);
    return split && { name: processName(pid), ...Object.fromEntries(Object.entries(split).map(([k, v]) => [k, v / 1024])) };
  }).filter(Boolean);
  const total = processes.reduce((sum, p) => sum + p.anon + p.engine + p.gl + p.other, 0);
  return { total, processes };
}

/** Writes page settings into a fresh home through the program itself, so a measured run starts
 *  from them as a user's would. */
async function seedSettings(display, home, storage) {
  const app = new App(display, { home });
  await app.start();
  try {
    await app.use("index.html");
    await app.exec("for (const [k, v] of Object.entries(arguments[0])) localStorage.setItem(k, v);", [storage]);
    await sleep(500);
  } finally {
    await app.stop({ keepHome: true });
  }
}

const sleepUntil = (t) => sleep(Math.max(0, t - Date.now()));

async function measureStartAndIdle(display, path, { role = null, storage = null } = {}) {
  const home = makeHome();
  if (storage) await seedSettings(display, home, storage);
  const env = { ...process.env, ...display.env, ...home.env, ...offlineEnv };
  delete env.WAYLAND_DISPLAY;
  const watch = await MapWatch.start(display);
  const t0 = Date.now();
  const child = spawn(path, [], { env, stdio: "ignore" });
  try {
    const mapped = await watch.firstShown(child.pid, t0);
    // The program shows its splash first; its bar is what stays on screen.
    const shown = role ? await watch.firstShown(child.pid, t0, { role }) : mapped;
    await sleepUntil(t0 + shown + 10000);
    const at10 = memory(child.pid);
    await sleepUntil(t0 + shown + idleSeconds * 1000);
    const atIdle = memory(child.pid);
    const before = cpuTicks(processTree(child.pid));
    await sleep(cpuSeconds * 1000);
    const cpu = cpuSeconds ? ((cpuTicks(processTree(child.pid)) - before) / ticksPerSecond / cpuSeconds) * 100 : NaN;
    return { mapped, pss10: at10.total, pss: atIdle.total, split: atIdle.processes, processes: atIdle.processes.length, cpu };
  } finally {
    watch.stop();
    child.kill("SIGTERM");
    await new Promise((r) => child.on("exit", r));
    home.remove();
  }
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

async function bridgeFigures(display) {
  const app = await new App(display).start();
  try {
    await app.use("index.html");
    await waitFor(async () => (await app.window("main"))?.mapped, { what: "bar" });
    const roundTrips = async () => {
      const times = await app.execAsync(`
        (async () => {
          const t = [];
          for (let i = 0; i < 1000; i++) {
            const s = performance.now();
            await window.hostBridge.invoke("get_config");
            t.push(performance.now() - s);
          }
          done(t);
        })();`);
      times.sort((a, b) => a - b);
      return { p50: percentile(times, 50), p99: percentile(times, 99) };
    };
    const alone = await roundTrips();
    // Slow commands back to back while the round trips run.
    await app.exec(`
      window.__zbLoad = true;
      (async () => {
        while (window.__zbLoad) {
          await Promise.allSettled([
            window.hostBridge.invoke("get_system_stats"),
            window.hostBridge.invoke("app_icon", { appName: "calc.exe" }),
            window.hostBridge.invoke("set_autostart", { enabled: false }),
          ]);
        }
      })();`);
    const loaded = await roundTrips();
    await app.exec(`window.__zbLoad = false;`);
    await sleep(1000);

    const hostPss = () => totalPssKiB([app.pid]) / 1024;
    const burstOnce = async () => {
      const before = hostPss();
      const r = await app.execAsync(`
        (async () => {
          const s = performance.now();
          const calls = [];
          for (let i = 0; i < 10000; i++) calls.push(window.hostBridge.invoke("get_config"));
          const r = await Promise.allSettled(calls);
          done({ ms: performance.now() - s, settled: r.length, fulfilled: r.filter((x) => x.status === "fulfilled").length });
        })();`);
      await sleep(3000);
      const after = hostPss();
      // WebKit's allocator gives the pages of the burst's messages back on its own timer.
      await sleep(27000);
      return { ...r, before, after, settledPss: hostPss() };
    };
    // The first burst also grows the allocator's pools once; the second shows what stays.
    const burst = await burstOnce();
    const second = await burstOnce();
    return { alone, loaded, burst, second };
  } finally {
    await app.stop();
  }
}

const display = await new Display().start();
try {
  const prog = [];
  const translucent = [];
  const ref = [];
  const earlier = [];
  for (let i = 0; i < runs; i++) {
    ref.push(await measureStartAndIdle(display, referencePath));
    prog.push(await measureStartAndIdle(display, programPath, { role: "main" }));
    if (beforePath) earlier.push(await measureStartAndIdle(display, beforePath, { role: "main" }));
    if (!quick) translucent.push(await measureStartAndIdle(display, programPath, { role: "main", storage: { "zb-transparency": "20" } }));
    const f = (r) => `mapped ${r.mapped} ms, PSS ${r.pss10.toFixed(1)} / ${r.pss.toFixed(1)} MiB, idle CPU ${r.cpu.toFixed(2)} %`;
    console.log(`run ${i + 1}: reference ${f(ref[i])}; program ${f(prog[i])} (${prog[i].processes} processes)` +
      (beforePath ? `; before ${f(earlier[i])}` : "") + (quick ? "" : `; translucent ${f(translucent[i])}`));
  }
  const m = (xs, k) => median(xs.map((x) => x[k]));
  if (beforePath) {
    console.log(`\nmedians of ${runs}: this build beside ${beforePath}\n| figure | program | before | reference |\n|---|---|---|---|`);
    for (const [label, k, digits] of [["exec -> window mapped (ms)", "mapped", 0], ["PSS 10 s after the bar shows (MiB)", "pss10", 1],
      [`PSS ${idleSeconds} s after the bar shows (MiB)`, "pss", 1]]) {
      console.log(`| ${label} | ${m(prog, k).toFixed(digits)} | ${m(earlier, k).toFixed(digits)} | ${m(ref, k).toFixed(digits)} |`);
    }
  }
  if (!quick) {
    const b = await bridgeFigures(display);
    const rows = [
      ["PSS 10 s after the bar shows (MiB)", m(prog, "pss10").toFixed(1), m(ref, "pss10").toFixed(1), (m(prog, "pss10") / m(ref, "pss10")).toFixed(2)],
      [`PSS ${idleSeconds} s after the bar shows (MiB)`, m(prog, "pss").toFixed(1), m(ref, "pss").toFixed(1), (m(prog, "pss") / m(ref, "pss")).toFixed(2)],
      ["translucent (20 %): PSS 10 s after (MiB)", m(translucent, "pss10").toFixed(1), m(ref, "pss10").toFixed(1), (m(translucent, "pss10") / m(ref, "pss10")).toFixed(2)],
      [`translucent (20 %): PSS ${idleSeconds} s after (MiB)`, m(translucent, "pss").toFixed(1), m(ref, "pss").toFixed(1), (m(translucent, "pss") / m(ref, "pss")).toFixed(2)],
      ["exec -> window mapped (ms)", m(prog, "mapped"), m(ref, "mapped"), (m(prog, "mapped") / m(ref, "mapped")).toFixed(2)],
      ["idle CPU over 60 s (% of a core)", m(prog, "cpu").toFixed(2), m(ref, "cpu").toFixed(2), (m(prog, "cpu") / m(ref, "cpu")).toFixed(2)],
      ["translucent: idle CPU over 60 s (% of a core)", m(translucent, "cpu").toFixed(2), m(ref, "cpu").toFixed(2), (m(translucent, "cpu") / m(ref, "cpu")).toFixed(2)],
      ["get_config p50 / p99 alone (ms)", `${b.alone.p50.toFixed(2)} / ${b.alone.p99.toFixed(2)}`, "-", "-"],
      ["get_config p50 / p99 under load (ms)", `${b.loaded.p50.toFixed(2)} / ${b.loaded.p99.toFixed(2)}`, "-", "-"],
      ["10,000 concurrent get_config", `${b.burst.fulfilled}/${b.burst.settled} in ${b.burst.ms.toFixed(0)} ms`, "-", "-"],
      ["host PSS before / 3 s / 30 s after the first burst (MiB)", `${b.burst.before.toFixed(1)} / ${b.burst.after.toFixed(1)} / ${b.burst.settledPss.toFixed(1)}`, "-", "-"],
      ["host PSS before / 3 s / 30 s after a second burst (MiB)", `${b.second.before.toFixed(1)} / ${b.second.after.toFixed(1)} / ${b.second.settledPss.toFixed(1)}`, "-", "-"],
    ];
    console.log("\n| figure | program | reference | ratio |\n|---|---|---|---|");
    for (const r of rows) console.log(`| ${r.join(" | ")} |`);
    // Where the memory is, process by process, in the run whose total is the median.
    console.log(`\nPSS by process and kind ${idleSeconds} s after the bar shows, median run (MiB)`);
    console.log("| variant | process | anonymous | engine libraries | GL | rest | total |\n|---|---|---|---|---|---|---|");
    for (const [name, list] of [["program", prog], ["translucent", translucent], ["reference", ref]]) {
      const mid = [...list].sort((a, b) => a.pss - b.pss)[Math.floor(list.length / 2)];
      for (const p of mid.split) {
        const cells = [p.anon, p.engine, p.gl, p.other, p.anon + p.engine + p.gl + p.other].map((v) => v.toFixed(1));
        console.log(`| ${name} | ${p.name} | ${cells.join(" | ")} |`);
      }
    }
  }
} finally {
  await display.stop();
}
