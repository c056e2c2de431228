import { test } from "node:test";
import assert from "node:assert/strict";
import { rankRows, rowKind, nameMatch } from "../../src/ranking.js";

// The rows as the kinds build them, in the panel's order; each case lists only the answers it has.
function panel({ calc = null, apps = [], windows = [], session = [], files = [], history = [], suggestions = [], keyword = false }) {
  const rows = [];
  if (calc) rows.push({ key: "calc:" + calc });
  rows.push({ key: "web" });
  if (keyword) rows.push({ key: "keyword:wikipedia" });
  for (const name of apps) rows.push({ key: "app:" + name, names: [name] });
  for (const [title, program] of windows) rows.push({ key: "window:" + title, names: [title, program] });
  for (const action of session) rows.push({ key: "session:" + action });
  for (const name of files) rows.push({ key: "file:/home/u/" + name });
  for (const q of history) rows.push({ key: "history:\n" + q });
  for (const q of suggestions) rows.push({ key: "suggest:" + q });
  return rows;
}

const keys = (rows) => rows.map((r) => r.key);

// Plain words and phrases someone searches the web for, with what the other kinds would find for
// them here: the web search stays first, so Enter without moving searches as it always did.
const PLAIN = [
  { typed: "calc", apps: ["Calc A", "Calc B"], history: ["calc tips"] },
  { typed: "weather", windows: [["Weather radar — Web", "browser"]], files: ["weather.csv"] },
  { typed: "météo paris", apps: ["Météo"], files: ["météo paris.pdf"] },
  { typed: "Termin", apps: ["Terminal"], files: ["Termin.odt"] },
  { typed: "wie spät ist es", history: ["wie spät ist es in tokio"] },
  { typed: "receta de paella", files: ["receta de paella.txt"], suggestions: ["receta de paella valenciana"] },
  { typed: "погода", apps: ["Погода и климат"], suggestions: ["погода москва"] },
  { typed: "東京 天気", history: ["東京 天気 明日"] },
  { typed: "طقس", apps: ["طقس اليوم"] },
  { typed: "python", apps: ["Python (v3.11)"], windows: [["python3 — xterm", "xterm"]], files: ["python.pdf"] },
  { typed: "lock", session: ["lock"], files: ["lockfile"] },
  { typed: "wiki", keyword: true, apps: ["Wikit"] },
  { typed: "report.pdf", apps: ["Report Designer"], files: ["report.pdf"] },
];

test("plain words in several languages: the web search stays the first row", () => {
  for (const c of PLAIN) {
    const ranked = rankRows(panel(c), c.typed);
    assert.equal(ranked[0].key, "web", c.typed);
    if (c.keyword) assert.equal(ranked[1].key, "keyword:wikipedia", "the keyword's offer stays beside its web row");
  }
});

// Each case: the typed text, the answers, the order the panel shows them in.
const ORDERED = [
  {
    name: "an application named exactly the text goes first, any case and spacing",
    typed: "text  EDITOR", apps: ["Text Editor Pro", "Text Editor"], files: ["text editor.md"],
    order: ["app:Text Editor", "web", "app:Text Editor Pro", "file:/home/u/text editor.md"],
  },
  {
    name: "a window whose program is the text goes first",
    typed: "xterm", windows: [["~/src — bash", "xterm"]], history: ["xterm colours"],
    order: ["window:~/src — bash", "web", "history:\nxterm colours"],
  },
  {
    name: "a window whose title is the text goes first",
    typed: "Inbox", apps: ["Inbox Zero"], windows: [["Inbox", "mail"]],
    order: ["window:Inbox", "web", "app:Inbox Zero"],
  },
  {
    name: "the exact application before the exact window, then the web",
    typed: "terminal", apps: ["Terminal"], windows: [["Terminal", "terminal"]],
    order: ["app:Terminal", "window:Terminal", "web"],
  },
  {
    name: "a calculation is first even when an application has its name",
    typed: "pi", calc: "3.14159", apps: ["Pi"],
    order: ["calc:3.14159", "app:Pi", "web"],
  },
  {
    name: "a window named by its beginning goes above applications matched elsewhere in their name",
    typed: "fire", apps: ["Campfire"], windows: [["Firefighters — notes", "editor"]], files: ["fire.png"],
    order: ["web", "window:Firefighters — notes", "app:Campfire", "file:/home/u/fire.png"],
  },
  {
    name: "an application or window matched by name beats a file named exactly the text",
    typed: "budget", apps: ["Budgeting"], windows: [["budget.ods — Sheets", "sheets"]], files: ["budget"],
    order: ["web", "app:Budgeting", "window:budget.ods — Sheets", "file:/home/u/budget"],
  },
  {
    name: "session actions, files, history and suggestions keep their kinds' order",
    typed: "sus", session: ["suspend"], files: ["suspense.txt"], history: ["sushi"], suggestions: ["sushi near me"],
    order: ["web", "session:suspend", "file:/home/u/suspense.txt", "history:\nsushi", "suggest:sushi near me"],
  },
];

test("the order across kinds", () => {
  for (const c of ORDERED) assert.deepEqual(keys(rankRows(panel(c), c.typed)), c.order, c.name);
});

test("an empty text leaves the rows as built, and the rows given are not changed", () => {
  const rows = panel({ apps: [""], history: ["a", "b"], keyword: true });
  const before = keys(rows);
  assert.deepEqual(keys(rankRows(rows, "  ")), before);
  rankRows(rows, "a");
  assert.deepEqual(keys(rows), before);
});

test("kinds from the rows' keys, and how a name answers the text", () => {
  const kinds = [
    ["calc:4", "calculation"], ["web", "web"], ["keyword:ddg", "web"], ["app:x.desktop", "application"],
    ["window:0x1a00003", "window"], ["session:lock", "other"], ["file:/tmp/a:b", "other"], ["history:\nq", "other"],
    ["webby", "other"], ["", "other"],
  ];
  for (const [key, kind] of kinds) assert.equal(rowKind(key), kind, key);
  const matches = [
    ["Firefox", "firefox", "exact"], ["Firefox", " FIREFOX ", "exact"], ["Éditeur", "éditeur", "exact"],
    // The same letter written precomposed and with a combining accent.
    ["Cafe\u0301", "caf\u00e9", "exact"], ["Firefox", "fire", "prefix"], ["Firefox", "fox", null],
    ["Text Editor", "text   ed", "prefix"], ["Firefox", "", null], ["", "a", null], ["Fire", "firefox", null],
  ];
  for (const [name, typed, match] of matches) assert.equal(nameMatch(name, typed), match, `${name} / ${typed}`);
});
