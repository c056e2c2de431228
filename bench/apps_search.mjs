// Installed-application search at the bridge, with 500 entries in a temporary XDG tree:
// "search_apps" round trips p50/p99 as the page sees them (first search, which reads the tree
// and draws icons, apart), and the host's memory with the results panel closed and open.
// Usage: node bench/apps_search.mjs [rounds]
import { App, Display, makeHome, waitFor, sleep } from "../tests/e2e/lib/harness.mjs";
import { makeAppsTree } from "../tests/e2e/lib/apps_tree.mjs";
import { totalPssKiB } from "./lib.mjs";

const rounds = Number(process.argv[2] || 20);
const WORDS = ["Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel", "India", "Juliet"];

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

const display = await new Display({ width: 1920, height: 1080 }).start();
const home = makeHome();
const entries = [];
for (let i = 0; i < 500; i++) {
  const name = `${WORDS[i % 10]} ${WORDS[Math.floor(i / 10) % 10]} Tool ${i}`;
  entries.push({ id: `zb-bench-${i}.desktop`, name, exec: `zb-bench-${i}`, icon: i % 2 ? `zb-bench-${i}` : null });
}
const tree = makeAppsTree(home, entries);
const app = new App(display, { home, env: tree.env });
try {
  await app.start();
  await app.use("index.html");
  await waitFor(async () => (await app.window("main"))?.mapped, { what: "bar" });
  await waitFor(() => app.exec(`return document.getElementById("cpu-stats").textContent !== "—"`), { what: "page ready" });

  // Prefixes of one to three letters, words and words inside names: what a user types.
  const queries = ["a", "al", "alp", "alpha", "tool", "tool 4", "echo golf", "ol", "zzz", "india", "7", "hotel tool 37"];
  const timed = await app.execAsync(
    `(async () => {
      const [queries, rounds] = arguments;
      const first = performance.now();
      await window.hostBridge.invoke("search_apps", { query: "Alpha" });
      const firstMs = performance.now() - first;
      const t = [];
      for (let r = 0; r < rounds; r++)
        for (const query of queries) {
          const s = performance.now();
          await window.hostBridge.invoke("search_apps", { query });
          t.push(performance.now() - s);
        }
      done({ firstMs, t });
    })();`,
    [queries, rounds],
  );
  const t = timed.t.sort((a, b) => a - b);
  console.log(`search_apps, 500 entries, ${t.length} searches: p50 ${percentile(t, 50).toFixed(2)} ms, p99 ${percentile(t, 99).toFixed(2)} ms, max ${t.at(-1).toFixed(2)} ms`);
  console.log(`first search (reads the tree): ${timed.firstMs.toFixed(1)} ms`);

  await sleep(3000);
  const closed = totalPssKiB([app.pid]) / 1024;
  await app.exec(`const i = document.getElementById("search-input"); i.focus(); i.value = "tool"; i.dispatchEvent(new Event("input"));`);
  await waitFor(async () => (await app.window("main")).height > 64, { what: "the panel open" });
  await sleep(3000);
  const open = totalPssKiB([app.pid]) / 1024;
  console.log(`host PSS: panel closed ${closed.toFixed(1)} MiB, open ${open.toFixed(1)} MiB`);
} finally {
  await app.stop();
  await display.stop();
}
