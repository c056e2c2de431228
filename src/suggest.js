// Zibrel Toolbar — search suggestions. While the user types, the host asks the site's
// suggestion service (get_suggestions) and the results panel shows the completions after its
// history rows. Nothing is asked until the person has said yes: the first time text is typed
// for a site that has such a service, the panel offers them in one row; the answer is kept,
// and the settings panel's switch changes it.
import {
  $, invoke, latestAnswer, readSetting, writeSetting, svgIcon, searchAt, catalogue, bridged, currentLang
} from "./page.js";
import { resultsText, isResultsOpen, settleResults, renderResults, historyMatches, addResultRows, sentence, panelButton } from "./results.js";
import { searchTarget, setChip } from "./keywords.js";

// ---- Suggestions ------------------------------------------------------------

// The built-in sites whose owners offer a suggestion service the host knows.
const SUGGEST_SITES = ["google", "bing", "duckduckgo", "youtube", "amazon"];
const SUGGEST_DELAY_MS = 150;
const SUGGEST_ROWS_MAX = 5;
const KEY_SUGGEST = "zb-suggest";

// "on" or "off" once the person has chosen; anything else is no answer yet, and asks nothing.
let suggestChoice = readSetting(KEY_SUGGEST, "");
let suggestTimer = null;
const suggestRound = latestAnswer();
// The last answer: {text (the whole box text), site, list}, or null.
let suggestAnswer = null;
// What was last sent ({text, site}), so that focusing the box again sends nothing new.
let lastAsked = null;
// The text whose request failed: the panel waits for it no more.
let failedFor = null;

function suggestEnabled() {
  return suggestChoice === "on";
}

function undecided() {
  return suggestChoice !== "on" && suggestChoice !== "off";
}

function choose(on) {
  suggestChoice = on ? "on" : "off";
  writeSetting(KEY_SUGGEST, suggestChoice);
  $("suggest-enable").checked = on;
  if (!on) dropSuggestions();
}

function dropSuggestions() {
  clearTimeout(suggestTimer);
  // A request still under way has become stale.
  suggestRound();
  suggestAnswer = null;
  lastAsked = null;
}

// The site and text a request for the box's text would send, or null when none would go.
function wouldAsk(text) {
  if (!suggestEnabled() || !isResultsOpen() || !text) return null;
  const target = searchTarget(text);
  return target.q && SUGGEST_SITES.includes(target.site) ? { site: target.site, q: target.q } : null;
}

function answeredFor(text, site) {
  return suggestAnswer !== null && suggestAnswer.text === text && suggestAnswer.site === site;
}

// Whether the panel should wait for suggestions before it draws the rows for `text`.
function pendingFor(text) {
  const ask = wouldAsk(text);
  return ask !== null && !answeredFor(text, ask.site) && failedFor !== text;
}

// Asked once the keys have paused, so a word typed quickly costs one request.
function scheduleSuggestions(e) {
  if (e && e.isComposing) return;
  clearTimeout(suggestTimer);
  if (!suggestEnabled()) return;
  suggestTimer = setTimeout(requestSuggestions, SUGGEST_DELAY_MS);
}

// Focusing the box again asks only for a text (or site) that changed since the last request.
function onFocus() {
  const text = resultsText();
  const ask = wouldAsk(text);
  if (ask && lastAsked && lastAsked.text === text && lastAsked.site === ask.site) return;
  scheduleSuggestions();
}

function requestSuggestions() {
  const text = resultsText();
  const ask = wouldAsk(text);
  const latest = suggestRound();
  if (!ask) return;
  // Only the last request counts, and only while the box still holds its text: a
  // slow answer for an older text never covers a newer one.
  const current = () => latest() && resultsText() === text;
  lastAsked = { text, site: ask.site };
  invoke("get_suggestions", { site: ask.site, text: ask.q })
    .then((list) => {
      if (!current()) return;
      suggestAnswer = { text, site: ask.site, list: Array.isArray(list) ? list.filter((s) => typeof s === "string") : [] };
      settleResults();
    })
    .catch(() => {
      // The host has logged why; the panel shows no suggestion.
      if (!current()) return;
      suggestAnswer = null;
      failedFor = text;
      settleResults();
    });
}

// Suggestions that repeat the typed text or a history row shown above are left out. Until the
// answer for the box's text is in, the last answer's suggestions that still hold the text stay.
function shownSuggestions(text) {
  if (!suggestEnabled() || !suggestAnswer) return [];
  const target = searchTarget(text);
  if (target.site !== suggestAnswer.site) return [];
  const exact = suggestAnswer.text === text;
  const lowerQ = target.q.toLowerCase();
  const seen = new Set(historyMatches(text).map((entry) => entry.q.toLowerCase()));
  seen.add(lowerQ);
  seen.add(text.toLowerCase());
  const out = [];
  for (const s of suggestAnswer.list) {
    const lower = s.toLowerCase();
    if (seen.has(lower) || (!exact && !lower.includes(lowerQ))) continue;
    seen.add(lower);
    out.push(s);
    if (out.length === SUGGEST_ROWS_MAX) break;
  }
  return out;
}

// The offer shown last and the site it names. The panel is built again as each answer arrives:
// the same row is put back, since a press and its release on two different buttons (one
// replaced between them by an answer arriving) make no click, and the person's "yes" or "no"
// would be lost.
let shownOffer = null;

// The one-row offer: the site named, yes or no. Its buttons keep the focus in the box.
function consentRow(panel, siteName) {
  if (shownOffer && shownOffer.site === siteName && shownOffer.lang === currentLang()) {
    panel.after(shownOffer.row);
    return;
  }
  const row = document.createElement("div");
  row.className = "suggest-offer";
  row.setAttribute("role", "group");
  const question = sentence("suggest.offer", { site: siteName });
  const yes = panelButton("btn suggest-yes", "suggest.yes");
  const no = panelButton("btn suggest-no", "suggest.no");
  yes.addEventListener("click", () => {
    choose(true);
    requestSuggestions();
    renderResults();
  });
  no.addEventListener("click", () => {
    choose(false);
    renderResults();
  });
  row.append(question, yes, no);
  panel.after(row);
  shownOffer = { site: siteName, lang: currentLang(), row };
}

// Nothing is bound on a page without the host's bridge.
if (bridged) {
  addResultRows(function suggestionRows(text, add, panel) {
    if (!text) return;
    const target = searchTarget(text);
    if (undecided()) {
      if (target.q && SUGGEST_SITES.includes(target.site)) consentRow(panel, target.name);
      return;
    }
    // Each row searches its own text on the site that suggested it.
    const site = suggestAnswer ? suggestAnswer.site : target.site;
    for (const s of shownSuggestions(text)) {
      const span = document.createElement("span");
      span.textContent = s;
      add("result-row result-suggest", [svgIcon(14, catalogue.magnifier), span], () => {
        $("search-input").value = s;
        setChip(site);
        searchAt(site, s);
      }, "suggest:" + s);
    }
  }, { pending: pendingFor });

  function bindSuggestions() {
    const input = $("search-input");
    input.addEventListener("input", scheduleSuggestions);
    input.addEventListener("compositionend", () => scheduleSuggestions());
    input.addEventListener("focus", onFocus);

    const box = $("suggest-enable");
    box.checked = suggestEnabled();
    box.addEventListener("change", () => choose(box.checked));
  }

  bindSuggestions();
}
