// Side-by-side figures of the program and the reference (the same bar page in a bare
// WebKitGTK view), measured in one run on one virtual display; medians of several runs.
//   node bench/perf.mjs [runs=3] [idle_seconds=30]
// Prints: PSS after idle, exec -> first window mapped, get_config round trips (alone and under
// load), 10,000 concurrent calls, idle processor use over 60 s.
import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { App, Display, makeHome, offlineEnv, programPath, repoRoot, sleep, waitFor } from "../tests/e2e/lib/harness.mjs";
import { MapWatch, median, processTree, totalPssKiB } from "./lib.mjs";

const runs = Number(process.argv[2] || 3);
const idleSeconds = Number(process.argv[3] || 30);
const referencePath = process.env.ZB_REFERENCE || join(repoRoot, "build", "zibrel-reference");
const ticksPerSecond = 100; // USER_HZ on Linux

function cpuTicks(pids) {
  let ticks = 0;
  for (const pid of pids) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      ticks += Number(f[11]) + Number(f[12]); // utime + stime
    } catch {
      /* gone */
    }
  }
  return ticks;
}

async function measureStartAndIdle(display, path) {
  const home = makeHome();
  const env = { ...process.env, ...display.env, ...home.env, ...offlineEnv };
  delete env.WAYLAND_DISPLAY;
  const watch = await MapWatch.start(display);
  const t0 = Date.now();
  const child = spawn(path, [], { env, stdio: "ignore" });
  try {
    const mapped = await watch.firstShown(child.pid, t0);
    await sleep(idleSeconds * 1000);
    const pids = processTree(child.pid);
    const pss = totalPssKiB(pids) / 1024;
    const before = cpuTicks(processTree(child.pid));
    await sleep(60000);
    const cpu = ((cpuTicks(processTree(child.pid)) - before) / ticksPerSecond / 60) * 100;
    return { mapped, pss, processes: pids.length, cpu };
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
  const ref = [];
  for (let i = 0; i < runs; i++) {
    ref.push(await measureStartAndIdle(display, referencePath));
    prog.push(await measureStartAndIdle(display, programPath));
    console.log(`run ${i + 1}: reference mapped ${ref[i].mapped} ms, PSS ${ref[i].pss.toFixed(1)} MiB; ` +
      `program splash mapped ${prog[i].mapped} ms, PSS ${prog[i].pss.toFixed(1)} MiB (${prog[i].processes} processes); ` +
      `idle CPU ${prog[i].cpu.toFixed(2)} % vs ${ref[i].cpu.toFixed(2)} %`);
  }
  const m = (xs, k) => median(xs.map((x) => x[k]));
  const b = await bridgeFigures(display);
  const rows = [
    ["PSS after idle (MiB)", m(prog, "pss").toFixed(1), m(ref, "pss").toFixed(1), (m(prog, "pss") / m(ref, "pss")).toFixed(2)],
    ["exec -> window mapped (ms)", m(prog, "mapped"), m(ref, "mapped"), (m(prog, "mapped") / m(ref, "mapped")).toFixed(2)],
    ["idle CPU over 60 s (% of a core)", m(prog, "cpu").toFixed(2), m(ref, "cpu").toFixed(2), (m(prog, "cpu") / m(ref, "cpu")).toFixed(2)],
    ["get_config p50 / p99 alone (ms)", `${b.alone.p50.toFixed(2)} / ${b.alone.p99.toFixed(2)}`, "-", "-"],
    ["get_config p50 / p99 under load (ms)", `${b.loaded.p50.toFixed(2)} / ${b.loaded.p99.toFixed(2)}`, "-", "-"],
    ["10,000 concurrent get_config", `${b.burst.fulfilled}/${b.burst.settled} in ${b.burst.ms.toFixed(0)} ms`, "-", "-"],
    ["host PSS before / 3 s / 30 s after the first burst (MiB)", `${b.burst.before.toFixed(1)} / ${b.burst.after.toFixed(1)} / ${b.burst.settledPss.toFixed(1)}`, "-", "-"],
    ["host PSS before / 3 s / 30 s after a second burst (MiB)", `${b.second.before.toFixed(1)} / ${b.second.after.toFixed(1)} / ${b.second.settledPss.toFixed(1)}`, "-", "-"],
  ];
  console.log("\n| figure | program | reference | ratio |\n|---|---|---|---|");
  for (const r of rows) console.log(`| ${r.join(" | ")} |`);
} finally {
  await display.stop();
}
