// Zibrel Toolbar — search suggestions. While the user types, the host asks the site's
// suggestion service (get_suggestions) and the results panel shows the completions after its
// history rows.
import { $, invoke, latestAnswer, readSwitch, writeSetting, doSearch, svgIcon, catalogue, bridged } from "./page.js";
import { resultsText, isResultsOpen, renderResults, historyMatches, addResultRows } from "./results.js";
import { searchTarget } from "./keywords.js";

// ---- Suggestions ------------------------------------------------------------

// The built-in sites whose owners offer a suggestion service the host knows.
const SUGGEST_SITES = ["google", "bing", "duckduckgo", "youtube", "amazon"];
const SUGGEST_DELAY_MS = 150;
const SUGGEST_ROWS_MAX = 5;
const KEY_SUGGEST = "zb-suggest";

let suggestEnabled = readSwitch(KEY_SUGGEST);
let suggestTimer = null;
const suggestRound = latestAnswer();
// The last answer: {text (the whole box text), site, list}, or null.
let suggestAnswer = null;

function dropSuggestions() {
  clearTimeout(suggestTimer);
  // A request still under way has become stale.
  suggestRound();
  suggestAnswer = null;
}

// Asked once the keys have paused, so a word typed quickly costs one request.
function scheduleSuggestions() {
  clearTimeout(suggestTimer);
  if (!suggestEnabled) return;
  suggestTimer = setTimeout(requestSuggestions, SUGGEST_DELAY_MS);
}

function requestSuggestions() {
  const text = resultsText();
  const target = searchTarget(text);
  const latest = suggestRound();
  if (!suggestEnabled || !isResultsOpen() || !target.q || !SUGGEST_SITES.includes(target.site)) return;
  // Only the last request counts, and only while the box still holds its text: a
  // slow answer for an older text never covers a newer one.
  const current = () => latest() && resultsText() === text;
  invoke("get_suggestions", { site: target.site, text: target.q })
    .then((list) => {
      if (!current()) return;
      suggestAnswer = { text, site: target.site, list: Array.isArray(list) ? list.filter((s) => typeof s === "string") : [] };
      if (isResultsOpen()) renderResults();
    })
    .catch(() => {
      // The host has logged why; the panel shows no suggestion.
      if (current()) suggestAnswer = null;
    });
}

// Suggestions that repeat the typed text or a history row shown above are left out.
function shownSuggestions(text) {
  if (!suggestEnabled || !suggestAnswer || suggestAnswer.text !== text) return [];
  const target = searchTarget(text);
  if (target.site !== suggestAnswer.site) return [];
  const seen = new Set(historyMatches(text).map((entry) => entry.toLowerCase()));
  seen.add(target.q.toLowerCase());
  seen.add(text.toLowerCase());
  const out = [];
  for (const s of suggestAnswer.list) {
    const lower = s.toLowerCase();
    if (seen.has(lower)) continue;
    seen.add(lower);
    out.push(s);
    if (out.length === SUGGEST_ROWS_MAX) break;
  }
  return out;
}

// Searches a suggestion on the site it came from: after a keyword, the box keeps
// the keyword in front so that the history entry searches there again.
function searchSuggestion(keyword, suggestion) {
  $("search-input").value = keyword ? keyword + " " + suggestion : suggestion;
  doSearch();
}

// Nothing is bound on a page without the host's bridge.
if (bridged) {
  addResultRows(function suggestionRows(text, add) {
    if (!text) return;
    const keyword = searchTarget(text).keyword;
    for (const s of shownSuggestions(text)) {
      const span = document.createElement("span");
      span.textContent = s;
      add("result-row result-suggest", [svgIcon(14, catalogue.magnifier), span], () => searchSuggestion(keyword, s), "suggest:" + s);
    }
  });

  function bindSuggestions() {
    const input = $("search-input");
    input.addEventListener("input", scheduleSuggestions);
    input.addEventListener("focus", scheduleSuggestions);

    const box = $("suggest-enable");
    box.checked = suggestEnabled;
    box.addEventListener("change", () => {
      suggestEnabled = box.checked;
      writeSetting(KEY_SUGGEST, suggestEnabled ? "on" : "off");
      if (!suggestEnabled) dropSuggestions();
    });
  }

  bindSuggestions();
}
