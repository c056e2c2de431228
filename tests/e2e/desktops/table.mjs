// Prints the rows the bottom-bar suite wrote for each window manager (artifacts/desktops/*.json)
// as one table: window manager by check, each cell as that run measured it.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";

const dir = process.argv[2] || "artifacts/desktops";
const order = ["openbox", "mutter", "mutter-wayland", "xfwm4", "kwin"];
let rows = [];
try {
  rows = readdirSync(dir)
    .filter((f) => f.endsWith(".json"))
    .map((f) => JSON.parse(readFileSync(join(dir, f), "utf8")));
} catch (e) {
  console.log(`no rows in ${dir}: ${e.message}`);
}
rows.sort((a, b) => order.indexOf(a.wm) - order.indexOf(b.wm));
if (rows.length) {
  const columns = Object.keys(rows[0].cells);
  console.log(`| window manager | ${columns.join(" | ")} |`);
  console.log(`|---|${columns.map(() => "---").join("|")}|`);
  for (const r of rows) console.log(`| ${r.wm} (${r.wmName || "?"}) | ${columns.map((c) => r.cells[c] ?? "not run").join(" | ")} |`);
}
