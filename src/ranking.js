// Zibrel Toolbar — the order of the results panel's rows across kinds. The host ranks every row
// that has names (applications, windows, session actions) by one rule, the same for all kinds:
// how well a name answers the typed text, and what the person chose before for it. Each such
// row carries that rank, {score, aboveWeb, choiceKey}; this only merges the kinds by it. No DOM:
// a row is its key (which names its kind) and its rank.
//
// The web search keeps its place as the first row for plain words, the one Enter acts on: only
// a row named exactly the text, or one the person chose for exactly this text more often than
// the web search, goes above it.

// Rows are keyed "<kind>:<id>" by their builders; the web row is "web" alone and the keyword's
// offer rides with it.
const KIND_OF_PREFIX = {
  calc: "calculation",
  web: "web",
  keyword: "web",
};

/** The kind a row's key names: "calculation", "web", "ranked" for a row with a rank, or "other". */
export function rowKind(key, rank = null) {
  const prefix = String(key).split(":", 1)[0];
  if (Object.hasOwn(KIND_OF_PREFIX, prefix)) return KIND_OF_PREFIX[prefix];
  return isRank(rank) ? "ranked" : "other";
}

/** Whether a host's answer holds a usable rank. */
export function isRank(rank) {
  return Boolean(rank) && typeof rank === "object" && Number.isFinite(rank.score) && rank.score > 0;
}

// Lower comes first; rows of the same band keep the order their kinds gave them, ranked rows
// within their band go by score.
const BAND = { calculation: 0, aboveWeb: 1, web: 2, ranked: 3, other: 4 };

function bandOf(row) {
  const kind = rowKind(row.key, row.rank);
  if (kind === "ranked") return row.rank.aboveWeb === true ? BAND.aboveWeb : BAND.ranked;
  return BAND[kind];
}

/**
 * The rows ({key, rank}) in the order the panel shows them: a calculation first; then rows named
 * exactly the text or chosen for exactly it; then the web search; then the other ranked rows,
 * best first, whatever their kind; then the rest as the kinds gave them (files, history,
 * suggestions). An empty text leaves the order alone.
 */
export function rankRows(rows, typed) {
  if (!String(typed).trim()) return rows.slice();
  return rows
    .map((row, index) => ({ row, index, band: bandOf(row), score: isRank(row.rank) ? row.rank.score : 0 }))
    .sort((a, b) => a.band - b.band || b.score - a.score || a.index - b.index)
    .map((r) => r.row);
}

/** The key under which choosing this row is remembered, or null for a row never learnt. */
export function choiceKeyOf(row) {
  if (row.key === "web") return "web";
  return isRank(row.rank) && typeof row.rank.choiceKey === "string" && row.rank.choiceKey ? row.rank.choiceKey : null;
}
