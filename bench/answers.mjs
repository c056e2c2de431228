// Calculations at the bridge: "calculate" round trips p50/p99 as the page sees them, one per
// keystroke of typed expressions (the first calculation, which opens the library, apart), how
// each pathological expression was answered or refused and in what time, and the host's PSS
// at rest, after the first calculation and after the pathological ones. The other sources per
// keystroke too: windows, recent files, typed paths, and the desktop's real file index (its
// miner on the program's session bus, 500 files indexed; its first search, which connects,
// apart), with the host's PSS before and after that first search.
// Usage: node bench/answers.mjs [rounds]
import { spawn } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { App, Display, makeHome, waitFor, sleep } from "../tests/e2e/lib/harness.mjs";
import { totalPssKiB } from "./lib.mjs";
import { startFileIndex } from "../tests/e2e/lib/file_index.mjs";

const rounds = Number(process.argv[2] || 10);
const TYPED = ["2+3*4", "15% of 80", "sqrt(2)", "10 km in miles", "72 °F to °C", "3 h 20 min in minutes", "0x1f in decimal",
               "2^64", "1/3 + 1/6", "weather paris", "windows 11", "spider-man 2"];
const PATHOLOGICAL = ["10^10^10^10", "99999999!", "2^2^2^2^2^2", "(10^9)!", "factorial(10^7)", "1e99999999^9", "9^9^9"];

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

// Every prefix of each text: what the page asks as the text is typed a key at a time.
const keystrokes = TYPED.flatMap((text) => [...text].map((_, i) => text.slice(0, i + 1)));

const display = await new Display({ width: 1920, height: 1080 }).start();
const home = makeHome();
// 200 recently used files, each present on the disk.
const docs = join(home.home, "docs");
mkdirSync(docs, { recursive: true });
const when = "2026-01-02T10:00:00Z";
let xbel = `<?xml version="1.0" encoding="UTF-8"?>\n<xbel version="1.0" xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks" xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">\n`;
for (let i = 0; i < 200; i++) {
  const file = join(docs, `report ${i} draft.txt`);
  writeFileSync(file, "x");
  xbel += `<bookmark href="file://${file.replaceAll(" ", "%20")}" added="${when}" modified="${when}" visited="${when}"><info><metadata owner="http://freedesktop.org"><mime:mime-type type="text/plain"/></metadata></info></bookmark>\n`;
}
writeFileSync(join(home.env.XDG_DATA_HOME, "recently-used.xbel"), xbel + "</xbel>\n");
// 500 files known to the desktop's index alone, 50 of them with "ledger" in their names.
const indexed = join(home.home, "indexed");
mkdirSync(indexed, { recursive: true });
for (let i = 0; i < 500; i++) writeFileSync(join(indexed, `${i % 10 === 0 ? "ledger" : "sheet"} ${i} quarter.ods`), "x");
const fileIndex = await startFileIndex(display.env, join(home.home, "index-state"), indexed, 500);
// Ten client windows for the window list.
const terms = [];
for (let i = 0; i < 10; i++)
  terms.push(spawn("xterm", ["-title", `bench terminal ${i}`, "-e", "sleep", "300"], { env: { ...process.env, ...display.env }, stdio: "ignore" }));
const app = new App(display, { home });
try {
  await app.start();
  await app.use("index.html");
  await waitFor(async () => (await app.window("main"))?.mapped, { what: "bar" });
  await waitFor(() => app.exec(`return document.getElementById("cpu-stats").textContent !== "—"`), { what: "page ready" });
  await sleep(3000);
  const atRest = totalPssKiB([app.pid]) / 1024;

  const run = (texts, repeat) =>
    app.execAsync(
      `(async () => {
        const [texts, repeat] = arguments;
        const out = [];
        for (let r = 0; r < repeat; r++)
          for (const text of texts) {
            const s = performance.now();
            let answer;
            try { answer = await window.hostBridge.invoke("calculate", { text }); }
            catch (e) { answer = { refused: String(e) }; }
            out.push({ text, ms: performance.now() - s, answer });
          }
        done(out);
      })();`,
      [texts, repeat],
    );

  const [first] = await run(["1+1"], 1);
  console.log(`first calculation (opens the library and reads its definitions): ${first.ms.toFixed(1)} ms`);
  await sleep(2000);
  const afterFirst = totalPssKiB([app.pid]) / 1024;

  const timed = await run(keystrokes, rounds);
  const all = timed.map((t) => t.ms).sort((a, b) => a - b);
  const asked = timed.filter((t) => t.answer && t.answer.result !== undefined);
  const answered = timed.filter((t) => t.answer && typeof t.answer.result === "string");
  console.log(`calculate, ${all.length} keystrokes (${keystrokes.length} prefixes × ${rounds}): p50 ${percentile(all, 50).toFixed(2)} ms, p99 ${percentile(all, 99).toFixed(2)} ms, max ${all.at(-1).toFixed(2)} ms; ${answered.length} answered, ${asked.length - answered.length} no row, ${timed.length - asked.length} refused`);
  const withRow = answered.map((t) => t.ms).sort((a, b) => a - b);
  if (withRow.length) console.log(`  of which answered with a row: p50 ${percentile(withRow, 50).toFixed(2)} ms, p99 ${percentile(withRow, 99).toFixed(2)} ms`);

  // The other sources, one call per keystroke of typed words.
  const sourceTimes = (command, words, repeat) =>
    app.execAsync(
      `(async () => {
        const [command, words, repeat] = arguments;
        const t = [];
        for (let r = 0; r < repeat; r++)
          for (const word of words)
            for (let i = 1; i <= word.length; i++) {
              const s = performance.now();
              await window.hostBridge.invoke(command, { query: word.slice(0, i) });
              t.push(performance.now() - s);
            }
        done(t);
      })();`,
      [command, words, repeat],
    );
  // The first file search connects to the index; the host's PSS before and after it.
  const beforeIndex = totalPssKiB([app.pid]) / 1024;
  const [firstIndexed] = await sourceTimes("search_files", ["l"], 1);
  await sleep(2000);
  const afterIndex = totalPssKiB([app.pid]) / 1024;
  console.log(`first file search (connects to the index): ${firstIndexed.toFixed(1)} ms; host PSS ${beforeIndex.toFixed(1)} MiB before it, ${afterIndex.toFixed(1)} MiB after`);
  const sample = await app.execAsync(`window.hostBridge.invoke("search_files", { query: "ledger 4" }).then((rows) => done(rows.map((r) => r.name)), (e) => done(String(e)));`);
  console.log(`rows for "ledger 4": ${JSON.stringify(sample)}`);
  for (const [command, words, what] of [
    ["search_files", ["ledger 40", "quarter", "sheet 4", "nothing"], "200 recent files, 500 indexed"],
    ["search_windows", ["bench terminal 7", "term", "nothing"], "10 xterm windows under openbox"],
    ["search_files", ["report 17", "draft", "nothing"], "200 recent files, 500 indexed, none of them matching"],
    ["search_files", ["/usr/share/do", "~/docs/rep"], "typed paths"],
  ]) {
    const t = (await sourceTimes(command, words, rounds)).sort((a, b) => a - b);
    console.log(`${command} (${what}), ${t.length} keystrokes: p50 ${percentile(t, 50).toFixed(2)} ms, p99 ${percentile(t, 99).toFixed(2)} ms, max ${t.at(-1).toFixed(2)} ms`);
  }

  console.log("pathological expressions:");
  for (const t of await run(PATHOLOGICAL, 1)) {
    const how = t.answer.refused ? `refused: ${t.answer.refused}` : t.answer.result === null ? "no row" : `answered ${JSON.stringify(t.answer.result)}`;
    console.log(`  ${t.text.padEnd(16)} ${t.ms.toFixed(0).padStart(5)} ms  ${how}`);
  }
  const [next] = await run(["2+2"], 1);
  console.log(`next calculation after them: ${next.ms.toFixed(1)} ms → ${JSON.stringify(next.answer)}`);
  await sleep(2000);
  const afterAll = totalPssKiB([app.pid]) / 1024;
  console.log(`host PSS: at rest ${atRest.toFixed(1)} MiB, after the first calculation ${afterFirst.toFixed(1)} MiB, after the pathological ones ${afterAll.toFixed(1)} MiB`);
} finally {
  for (const t of terms) t.kill("SIGTERM");
  await app.stop();
  fileIndex.stop();
  await display.stop();
}
