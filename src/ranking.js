// Zibrel Toolbar — the order of the results panel's rows across kinds. The kinds build their
// rows in the panel's order (calculation, web search, applications, windows, session actions,
// files, history, suggestions); this moves the rows that answer the text better than a web
// search would above it, and the applications and windows whose name starts with the text above
// the other answers. No DOM: a row is its key (which names its kind) and the names it was
// matched by.
//
// Only the whole name takes the first row from the web search: a typed beginning ("calc",
// "termin") is as often a plain word to search, and Enter on a plain word searches the web.

// Rows are keyed "<kind>:<id>" by their builders; the web row is "web" alone and the keyword's
// offer rides with it.
const KIND_OF_PREFIX = {
  calc: "calculation",
  web: "web",
  keyword: "web",
  app: "application",
  window: "window",
};

/** The kind a row's key names, or "other" for the kinds whose place never changes. */
export function rowKind(key) {
  const prefix = String(key).split(":", 1)[0];
  return Object.hasOwn(KIND_OF_PREFIX, prefix) ? KIND_OF_PREFIX[prefix] : "other";
}

function normalise(s) {
  return String(s).normalize("NFC").toLocaleLowerCase().replace(/\s+/g, " ").trim();
}

/** How well a name answers the typed text: "exact", "prefix" (the name starts with it) or null. */
export function nameMatch(name, typed) {
  const n = normalise(name);
  const t = normalise(typed);
  if (!t || !n) return null;
  if (n === t) return "exact";
  if (n.startsWith(t)) return "prefix";
  return null;
}

// Lower comes first. Rows of the same rank keep the order their kinds gave them.
const RANK = { calculation: 0, exact: 1, web: 2, prefix: 3, other: 4 };

function rankOf(row, typed) {
  const kind = rowKind(row.key);
  if (kind === "calculation" || kind === "web") return RANK[kind];
  if (kind === "application" || kind === "window") {
    const names = Array.isArray(row.names) ? row.names : [];
    const matches = names.map((name) => nameMatch(name, typed));
    if (matches.includes("exact")) return RANK.exact;
    if (matches.includes("prefix")) return RANK.prefix;
  }
  return RANK.other;
}

/**
 * The rows ({key, names}) in the order the panel shows them for the typed text: a calculation
 * first; then applications and windows named exactly the text; then the web search (so for
 * plain words it stays the first row, the one Enter acts on); then applications and windows
 * whose name starts with the text; then the rest as the kinds gave them (applications,
 * windows, session actions, files, history, suggestions), so an application or window matched
 * by its name is always above a file. An empty text leaves the order alone.
 */
export function rankRows(rows, typed) {
  if (!normalise(typed)) return rows.slice();
  return rows
    .map((row, index) => ({ row, index, rank: rankOf(row, typed) }))
    .sort((a, b) => a.rank - b.rank || a.index - b.index)
    .map((r) => r.row);
}
