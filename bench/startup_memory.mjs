// Start-up and memory figures of the real program on a virtual display:
//   exec -> splash window mapped, exec -> bar page ready (its "set_ui_mode" received),
//   total PSS of the program and its WebKit processes after 30 s idle.
// Usage: node bench/startup_memory.mjs [runs=3] [idle_seconds=30]
import { spawn } from "node:child_process";
import { MapWatch, median, processTree, totalPssKiB } from "./lib.mjs";
import { Display, makeHome, offlineEnv, programPath, sleep, waitFor } from "../tests/e2e/lib/harness.mjs";

const runs = Number(process.argv[2] || 3);
const idleSeconds = Number(process.argv[3] || 30);

async function oneRun(display) {
  const home = makeHome();
  const env = { ...process.env, ...display.env, ...home.env, ...offlineEnv };
  delete env.WAYLAND_DISPLAY;
  const watch = await MapWatch.start(display);
  const t0 = Date.now();
  const child = spawn(programPath, ["--verbose"], { env, stdio: ["ignore", "ignore", "pipe"] });
  let barReady = null;
  let stderr = "";
  child.stderr.on("data", (d) => {
    stderr += d;
    if (barReady === null && /command set_ui_mode from main/.test(stderr)) barReady = Date.now() - t0;
  });
  try {
    const splash = await watch.firstShown(child.pid, t0, { role: "splash" });
    await waitFor(() => barReady !== null, { timeoutMs: 30000, what: "set_ui_mode" });
    await sleep(idleSeconds * 1000);
    const pids = processTree(child.pid);
    return { splash, barReady, pssMiB: totalPssKiB(pids) / 1024, processes: pids.length };
  } finally {
    watch.stop();
    child.kill("SIGTERM");
    await new Promise((r) => child.on("exit", r));
    home.remove();
  }
}

const display = await new Display().start();
try {
  const results = [];
  for (let i = 0; i < runs; i++) {
    const r = await oneRun(display);
    results.push(r);
    console.log(`run ${i + 1}: exec->splash mapped ${r.splash} ms, exec->bar page ready ${r.barReady} ms, ` +
      `PSS after ${idleSeconds} s idle ${r.pssMiB.toFixed(1)} MiB in ${r.processes} processes`);
  }
  console.log(`median of ${runs}: exec->splash mapped ${median(results.map((r) => r.splash))} ms, ` +
    `exec->bar page ready ${median(results.map((r) => r.barReady))} ms, ` +
    `PSS ${median(results.map((r) => r.pssMiB)).toFixed(1)} MiB`);
} finally {
  await display.stop();
}
