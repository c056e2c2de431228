import { test } from "node:test";
import assert from "node:assert/strict";
import { rankRows, rowKind, isRank, choiceKeyOf } from "../../src/ranking.js";

// A ranked row as the host answers it: the score orders, aboveWeb lifts it over the web search.
const ranked = (key, score, aboveWeb = false) => ({ key, rank: { score, aboveWeb, choiceKey: key } });
const keys = (rows) => rows.map((r) => r.key);

// Each case: the rows as the kinds build them (in the panel's order), the order shown.
const ORDERED = [
  {
    name: "plain words: the web search stays first, ranked rows after it best first whatever their kind",
    rows: [{ key: "web" }, ranked("app:a", 2e6), ranked("app:b", 5e6), ranked("window:1", 3e6), { key: "file:/x" }],
    order: ["web", "app:b", "window:1", "app:a", "file:/x"],
  },
  {
    name: "a row named exactly the text, or chosen for exactly it, goes above the web search",
    rows: [{ key: "web" }, { key: "keyword:wikipedia" }, ranked("app:a", 2e6), ranked("app:exact", 4e7, true),
      ranked("session:lock", 3e7, true)],
    order: ["app:exact", "session:lock", "web", "keyword:wikipedia", "app:a"],
  },
  {
    name: "a calculation is first even above an exact name",
    rows: [{ key: "calc:3.14159" }, { key: "web" }, ranked("app:pi", 4e7, true)],
    order: ["calc:3.14159", "app:pi", "web"],
  },
  {
    name: "files, history and suggestions keep their kinds' order below every ranked row",
    rows: [{ key: "web" }, { key: "file:/a" }, { key: "history:\nq" }, ranked("session:suspend", 2e6), { key: "suggest:q" }],
    order: ["web", "session:suspend", "file:/a", "history:\nq", "suggest:q"],
  },
  {
    name: "equal scores keep the kinds' order",
    rows: [{ key: "web" }, ranked("app:1", 2e6), ranked("window:1", 2e6), ranked("app:2", 2e6)],
    order: ["web", "app:1", "window:1", "app:2"],
  },
  {
    name: "a rank that is no rank (missing, zero, not a number) leaves the row with the others",
    rows: [{ key: "web" }, { key: "app:none" }, { key: "app:zero", rank: { score: 0, aboveWeb: true } },
      { key: "app:text", rank: { score: "9e9", aboveWeb: true } }, { key: "app:nan", rank: { score: NaN } }, ranked("app:ok", 1)],
    order: ["web", "app:ok", "app:none", "app:zero", "app:text", "app:nan"],
  },
];

test("the order across kinds", () => {
  for (const c of ORDERED) assert.deepEqual(keys(rankRows(c.rows, "typed")), c.order, c.name);
});

test("an empty text leaves the rows as built, and the rows given are not changed", () => {
  const rows = [{ key: "web" }, ranked("app:a", 1), ranked("app:b", 4e7, true), { key: "history:\na" }];
  const before = keys(rows);
  assert.deepEqual(keys(rankRows(rows, "  ")), before);
  rankRows(rows, "a");
  assert.deepEqual(keys(rows), before);
});

test("kinds from the rows' keys and ranks, and the keys choices are remembered under", () => {
  const kinds = [
    ["calc:4", null, "calculation"], ["web", null, "web"], ["keyword:ddg", null, "web"],
    ["app:x.desktop", { score: 3 }, "ranked"], ["app:x.desktop", null, "other"], ["file:/tmp/a:b", null, "other"],
    ["webby", null, "other"], ["", null, "other"],
  ];
  for (const [key, rank, kind] of kinds) assert.equal(rowKind(key, rank), kind, key);
  assert.equal(isRank({ score: -1 }), false);
  assert.equal(choiceKeyOf({ key: "web" }), "web");
  assert.equal(choiceKeyOf({ key: "window:12", rank: { score: 2, choiceKey: "window:xterm" } }), "window:xterm");
  assert.equal(choiceKeyOf({ key: "file:/a" }), null, "files are not learnt");
  assert.equal(choiceKeyOf({ key: "app:a", rank: { score: 2, choiceKey: 7 } }), null);
});
