// A page flooding the host with slow commands: 10,000 "app_icon" calls at once, twice. Prints how
// they settled (answers and refusals past the bound), how long it took, and the host process's
// memory (PSS and RSS) before, 3 s after and 30 s after each flood.
//   node bench/icon_flood.mjs
import { Display, App, waitFor, sleep } from "../tests/e2e/lib/harness.mjs";
import { readFileSync } from "node:fs";
import { totalPssKiB } from "./lib.mjs";

const rssKiB = (pid) => Number(readFileSync(`/proc/${pid}/status`, "utf8").match(/^VmRSS:\s+(\d+) kB/m)[1]);

const display = await new Display().start();
const app = new App(display);
try {
  await app.start();
  await app.use("index.html");
  await waitFor(async () => (await app.window("main"))?.mapped, { what: "bar shown", timeoutMs: 30000 });
  await app.wd("POST", "/timeouts", { script: 600000 });
  await sleep(25000); // past the start-up fall-back timer and the first statistics polls
  const memory = () => ({ pss: totalPssKiB([app.pid]) / 1024, rss: rssKiB(app.pid) / 1024 });
  const flood = async () => {
    const before = memory();
    const r = await app.execAsync(`
      const s = performance.now();
      const calls = [];
      for (let i = 0; i < 10000; i++)
        calls.push(window.hostBridge.invoke("app_icon", { appName: "zb-no-such-program" }).then(() => "ok", (e) => String(e)));
      Promise.all(calls).then((all) => {
        const counts = {};
        for (const a of all) counts[a] = (counts[a] || 0) + 1;
        done({ ms: Math.round(performance.now() - s), counts });
      });`);
    await sleep(3000);
    const soon = memory();
    await sleep(27000);
    return { ...r, before, soon, later: memory() };
  };
  const mib = (m) => `PSS ${m.pss.toFixed(1)} / RSS ${m.rss.toFixed(1)}`;
  for (const name of ["first", "second"]) {
    const f = await flood();
    console.log(`${name} flood: settled in ${f.ms} ms, answers ${JSON.stringify(f.counts)}`);
    console.log(`  host memory (MiB) before ${mib(f.before)}; 3 s after ${mib(f.soon)}; 30 s after ${mib(f.later)}`);
    console.log(`  30 s after minus before: PSS ${(f.later.pss - f.before.pss).toFixed(2)} MiB, RSS ${(f.later.rss - f.before.rss).toFixed(2)} MiB`);
  }
} finally {
  await app.stop();
  await display.stop();
}
