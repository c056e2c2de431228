// Zibrel Toolbar — site keywords and search suggestions. Classic script loaded
// after results.js, sharing its global scope (invoke, $, t, lang, SITES,
// findSite, getCustomEngines, templateDomain, setFavicon, RESULT_KINDS,
// resultsText, resultsOpen, renderHistory, historyMatches, doSearch …).
//
// A keyword and a blank in front of the text ("yt cats") send that search to
// the keyword's site without changing the selected one. While the user types,
// the host asks the site's suggestion service (get_suggestions) and the
// results panel shows the completions after its history rows.
"use strict";

// ---- Site keywords --------------------------------------------------------------

// Built-in keywords, two to four ASCII letters, each unique. A custom engine's
// keyword takes precedence over these.
const SITE_KEYWORDS = {
  google: "gg", bing: "bi", duckduckgo: "ddg",
  instagram: "ig", tiktok: "tt", x: "xx", facebook: "fb", reddit: "rd", linkedin: "li",
  amazon: "az", ebay: "eb", leboncoin: "lbc", vinted: "vt", aliexpress: "ali",
  youtube: "yt", twitch: "tw", spotify: "sp", netflix: "nf",
  quora: "qu", discord: "dc",
  github: "gh", stackoverflow: "so", huggingface: "hf", npm: "npm",
  chatgpt: "gpt", claude: "cl", gemini: "gem", perplexity: "ppx", copilot: "cop", grok: "grok", deepseek: "ds",
};

// One word of letters, digits and ". _ -": the first word of the box is
// compared with it, so it can hold no blank.
const ENGINE_KEYWORD_PATTERN = /^[\p{L}\p{N}._-]{1,16}$/u;

// The destination a keyword names: {site, name, domain}, or null.
function keywordDestination(word) {
  const lower = word.toLowerCase();
  const custom = getCustomEngines().find(
    (engine) => engine && typeof engine.keyword === "string" && engine.keyword.toLowerCase() === lower
  );
  if (custom) {
    return { site: CUSTOM_PREFIX + String(custom.id), name: String(custom.name), domain: templateDomain(custom.url) };
  }
  const site = SITES.find((s) => SITE_KEYWORDS[s.id] === lower);
  return site ? { site: site.id, name: site.name, domain: site.domain } : null;
}

// Where a trimmed box text is searched: {site, q, keyword, name, domain}. A
// first word that is a keyword, followed by a blank and more text, names the
// site; anything else goes to the selected site as it stands.
function searchTarget(text) {
  const match = /^(\S+)\s+(\S[\s\S]*)$/.exec(text);
  const named = match ? keywordDestination(match[1]) : null;
  if (!named) return { site: currentSite, q: text, keyword: "" };
  return { site: named.site, q: match[2].trim(), keyword: match[1], name: named.name, domain: named.domain };
}

// The stored keyword of a new custom engine: "" for none, or null after a
// refusal shown on the status line.
function checkEngineKeyword(raw) {
  const keyword = raw.trim();
  if (keyword === "") return "";
  if (!ENGINE_KEYWORD_PATTERN.test(keyword)) {
    showMsg(t("msg.keywordInvalid", lang), false);
    return null;
  }
  const lower = keyword.toLowerCase();
  const taken = getCustomEngines().some(
    (engine) => engine && typeof engine.keyword === "string" && engine.keyword.toLowerCase() === lower
  );
  if (taken) {
    showMsg(t("msg.keywordTaken", lang), false);
    return null;
  }
  return keyword;
}

// The icon of the site a keyword named, for the panel's first row.
function keywordIcon(domain) {
  const img = document.createElement("img");
  img.className = "result-site-icon";
  img.alt = "";
  img.width = 14;
  img.height = 14;
  setFavicon(img, domain);
  return img;
}

// ---- Suggestions ------------------------------------------------------------

// The built-in sites whose owners offer a suggestion service the host knows.
const SUGGEST_SITES = ["google", "bing", "duckduckgo", "youtube", "amazon"];
const SUGGEST_DELAY_MS = 150;
const SUGGEST_ROWS_MAX = 5;
const KEY_SUGGEST = "zb-suggest";

let suggestEnabled = readSwitch(KEY_SUGGEST);
let suggestTimer = null;
let suggestSeq = 0;
// The last answer: {text (the whole box text), site, list}, or null.
let suggestAnswer = null;

function dropSuggestions() {
  clearTimeout(suggestTimer);
  suggestSeq++;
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
  const seq = ++suggestSeq;
  if (!suggestEnabled || !resultsOpen || !target.q || !SUGGEST_SITES.includes(target.site)) return;
  // Only the last request counts, and only while the box still holds its text: a
  // slow answer for an older text never covers a newer one.
  const current = () => seq === suggestSeq && resultsText() === text;
  invoke("get_suggestions", { site: target.site, text: target.q })
    .then((list) => {
      if (!current()) return;
      suggestAnswer = { text, site: target.site, list: Array.isArray(list) ? list.filter((s) => typeof s === "string") : [] };
      if (resultsOpen) renderHistory();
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

RESULT_KINDS.push(function suggestionRows(text, add) {
  if (!text) return;
  const keyword = searchTarget(text).keyword;
  for (const s of shownSuggestions(text)) {
    const span = document.createElement("span");
    span.textContent = s;
    add("result-row result-suggest", [svgIcon(14, MAGNIFIER), span], () => searchSuggestion(keyword, s), "suggest:" + s);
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

  $("engine-keyword").addEventListener("keydown", (e) => {
    if (isActingEnter(e)) addCustomEngine();
  });
}

bindSuggestions();
