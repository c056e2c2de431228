// The stylesheet is served as it is written: a block left open swallows the rules after it into
// nested selectors, silently, and the page loses them. Its shape is checked here.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const SRC = path.join(path.dirname(fileURLToPath(import.meta.url)), "../../src");

/** The first block fault of a stylesheet, or null: only at-rules may hold rules. */
function blockFault(css) {
  const text = css
    .replace(/\/\*[\s\S]*?\*\//g, (c) => c.replace(/[^\n]/g, " "))
    .replace(/"[^"\n]*"|'[^'\n]*'/g, '""');
  const open = [];
  let line = 1;
  let prelude = "";
  for (const ch of text) {
    if (ch === "\n") line++;
    if (ch === "{") {
      const outer = open.at(-1);
      if (outer && !outer.at) return `line ${line}: a block opens inside the rule opened on line ${outer.line}`;
      open.push({ line, at: prelude.trim().startsWith("@") });
      prelude = "";
    } else if (ch === "}") {
      if (!open.pop()) return `line ${line}: a block closes that was never opened`;
      prelude = "";
    } else if (ch === ";") {
      prelude = "";
    } else {
      prelude += ch;
    }
  }
  return open.length ? `line ${open.at(-1).line}: a block is never closed` : null;
}

test("the check finds a rule left open and a stray closing brace, and accepts at-rules", () => {
  const cases = [
    ["a { color: red; }\n@media (max-height: 1px) { b { top: 0; } }", null],
    ["a { color: red;\nb { top: 0; }", "line 2: a block opens inside the rule opened on line 1"],
    ["a { content: \"{\"; }", null],
    ["/* { */ a { top: 0; }", null],
    ["a { top: 0; } }", "line 1: a block closes that was never opened"],
    ["@media print { a { top: 0; }", "line 1: a block is never closed"],
  ];
  for (const [css, fault] of cases) assert.equal(blockFault(css), fault, css);
});

test("every rule of the stylesheet is closed before the next opens", () => {
  assert.equal(blockFault(fs.readFileSync(path.join(SRC, "styles.css"), "utf8")), null);
});
