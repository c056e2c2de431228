// Zibrel Toolbar — site keywords. A keyword sends one search to another site without changing
// the selected one, but only once the person has confirmed it: Tab after the keyword alone in
// the box, or the keyword written after "@" and followed by a blank ("@yt cats"). The site then
// shows as a chip in front of the box, which Backspace at the box's start removes. Nothing typed
// as a plain phrase ("so what", "dc comics") ever leaves the selected site.
import {
  features, $, showMsg, showFieldMsg, text, isActingEnter, isComposingKey, addCustomEngine, getCustomEngines, templateDomain,
  setFavicon, selectedSite, catalogue, bridged
} from "./page.js";

// Built-in keywords, two to four ASCII letters, each unique. Sites whose address takes no
// query (a home page only) have none: a keyword there would throw the typed text away. A
// custom engine's keyword takes precedence over these.
export const SITE_KEYWORDS = {
  google: "gg", bing: "bi", duckduckgo: "ddg",
  instagram: "ig", tiktok: "tt", x: "xx", reddit: "rd",
  amazon: "az", ebay: "eb", leboncoin: "lbc", vinted: "vt", aliexpress: "ali",
  youtube: "yt", twitch: "tw", spotify: "sp",
  quora: "qu",
  github: "gh", stackoverflow: "so", huggingface: "hf", npm: "npm",
  perplexity: "ppx",
};

/** What marks a keyword inside the typed text: "@yt cats". */
export const KEYWORD_MARKER = "@";

// One word of letters, digits and ". _ -": the first word of the box is
// compared with it, so it can hold no blank.
const ENGINE_KEYWORD_PATTERN = /^[\p{L}\p{N}._-]{1,16}$/u;

// The confirmed destination shown as the chip: {site, name, domain, word}, or null.
let chip = null;

// The custom engine whose keyword is `word`, without regard to case, or undefined.
function customEngineWithKeyword(word) {
  const lower = word.toLowerCase();
  return getCustomEngines().find(
    (engine) => engine && typeof engine.keyword === "string" && engine.keyword.toLowerCase() === lower
  );
}

/** A destination id as the page shows it: {site, name, domain, takesQuery}, or null. */
export function destinationOf(id) {
  if (typeof id !== "string") return null;
  if (id.startsWith(catalogue.customPrefix)) {
    const key = id.slice(catalogue.customPrefix.length);
    const custom = getCustomEngines().find((engine) => engine && String(engine.id) === key);
    if (!custom) return null;
    return { site: id, name: String(custom.name), domain: templateDomain(custom.url), takesQuery: String(custom.url).includes("{q}") };
  }
  const site = catalogue.sites.find((s) => s.id === id);
  return site ? { site: site.id, name: site.name, domain: site.domain, takesQuery: site.url.includes("{q}") } : null;
}

/** The destination a keyword names: {site, name, domain, takesQuery, word}, or null. */
export function keywordDestination(word) {
  if (typeof word !== "string" || word === "") return null;
  const custom = customEngineWithKeyword(word);
  const lower = word.toLowerCase();
  const builtIn = custom ? null : catalogue.sites.find((s) => SITE_KEYWORDS[s.id] === lower);
  const id = custom ? catalogue.customPrefix + String(custom.id) : builtIn ? builtIn.id : null;
  const dest = id === null ? null : destinationOf(id);
  return dest ? { ...dest, word } : null;
}

// The selected site as a destination; a store naming nothing known searches Google.
function selectedDestination() {
  return destinationOf(selectedSite()) || destinationOf("google");
}

/**
 * Where a trimmed box text is searched: {site, q, name, domain, takesQuery, keyword}. The text is
 * never read for a keyword: only the chip the person confirmed changes the site.
 */
export function searchTarget(typed) {
  const dest = chip ? destinationOf(chip.site) : null;
  if (dest) return { ...dest, q: typed, keyword: chip.word };
  return { ...selectedDestination(), site: selectedSite(), q: typed, keyword: "" };
}

/** The keyword the box holds alone, which Tab would confirm: a destination, or null. */
export function keywordOffer(typed) {
  if (chip) return null;
  const word = typed.trim();
  if (word.startsWith(KEYWORD_MARKER)) return null;
  const dest = keywordDestination(word);
  return dest && dest.takesQuery ? dest : null;
}

function showChip() {
  const el = $("search-chip");
  const input = $("search-input");
  el.classList.toggle("hidden", !chip);
  if (!chip) {
    input.removeAttribute("aria-describedby");
    return;
  }
  $("search-chip-name").textContent = chip.name;
  setFavicon($("search-chip-icon"), chip.domain);
  input.setAttribute("aria-describedby", "search-chip");
}

/**
 * Makes `id` the destination of the box's searches, shown as the chip; null, the selected site
 * or an unknown id removes the chip.
 */
export function setChip(id, word = "") {
  const dest = id && id !== selectedSite() ? destinationOf(id) : null;
  chip = dest && dest.takesQuery ? { site: dest.site, name: dest.name, domain: dest.domain, word } : null;
  showChip();
}

/** The chip's destination id, or "" without one. */
export function chipSite() {
  return chip ? chip.site : "";
}

// The box's text changed by the page itself: the panel and suggestions follow it as they
// follow typing.
function boxChanged(input, value) {
  input.value = value;
  if (input.setSelectionRange) input.setSelectionRange(value.length, value.length);
  input.dispatchEvent(new Event("input", { bubbles: true }));
}

/** Confirms a keyword offered for the box's text: the chip shows its site and the box empties. */
export function confirmKeyword(dest) {
  setChip(dest.site, dest.word);
  boxChanged($("search-input"), "");
}

// "@word " at the start of the box, typed or pasted, confirms the keyword there and then.
function onMarkedKeyword(e) {
  if (chip || e.isComposing) return;
  const input = e.target;
  const match = /^@(\S+)\s([\s\S]*)$/.exec(input.value);
  const dest = match ? keywordDestination(match[1]) : null;
  if (!dest || !dest.takesQuery) return;
  setChip(dest.site, match[1]);
  input.value = match[2].replace(/^\s+/, "");
  if (input.setSelectionRange) input.setSelectionRange(input.value.length, input.value.length);
}

function onKeywordKey(e) {
  if (isComposingKey(e) || e.ctrlKey || e.altKey || e.metaKey) return;
  const input = e.target;
  const atStart = input.selectionStart === 0 && input.selectionEnd === 0;
  if (e.key === "Backspace" && chip && atStart) {
    e.preventDefault();
    setChip(null);
    boxChanged(input, input.value);
    return;
  }
  if (e.key !== "Tab" || e.shiftKey) return;
  const atEnd = input.selectionStart === input.value.length;
  const offer = atEnd ? keywordOffer(input.value) : null;
  if (!offer) return;
  // Tab confirms the keyword instead of leaving the box, only while one is offered.
  e.preventDefault();
  confirmKeyword(offer);
}

// The stored keyword of a custom engine: "" for none, or null after a refusal shown beside
// `field` (or on the status line without one). The engine `exceptId`, being edited, may keep
// its own keyword.
function checkEngineKeyword(raw, field = null, exceptId = "") {
  const refuse = (key) => {
    if (field) showFieldMsg(field, text(key), false);
    else showMsg(text(key), false);
    return null;
  };
  let keyword = raw.trim();
  if (keyword.startsWith(KEYWORD_MARKER)) keyword = keyword.slice(KEYWORD_MARKER.length);
  if (keyword === "") return "";
  if (!ENGINE_KEYWORD_PATTERN.test(keyword)) return refuse("msg.keywordInvalid");
  const owner = customEngineWithKeyword(keyword);
  if (owner && !(exceptId && String(owner.id) === exceptId)) return refuse("msg.keywordTaken");
  return keyword;
}

/** The keyword that reaches a destination id, as the picker shows it: "" for none, and none
 *  for a built-in site whose keyword a custom engine has taken. */
export function siteKeyword(id) {
  if (typeof id !== "string") return "";
  if (id.startsWith(catalogue.customPrefix)) {
    const key = id.slice(catalogue.customPrefix.length);
    const custom = getCustomEngines().find((engine) => engine && String(engine.id) === key);
    return custom && typeof custom.keyword === "string" ? custom.keyword : "";
  }
  const word = Object.prototype.hasOwnProperty.call(SITE_KEYWORDS, id) ? SITE_KEYWORDS[id] : "";
  return word && !customEngineWithKeyword(word) ? word : "";
}

// The icon of the site a keyword named, for the results panel's rows.
export function keywordIcon(domain) {
  const img = document.createElement("img");
  img.className = "result-site-icon";
  img.alt = "";
  img.width = 14;
  img.height = 14;
  setFavicon(img, domain);
  return img;
}

// Nothing is bound on a page without the host's bridge.
if (bridged) {
  features.searchTarget = searchTarget;
  features.engineKeyword = checkEngineKeyword;
  features.siteKeyword = siteKeyword;
  $("engine-keyword").addEventListener("keydown", (e) => {
    if (isActingEnter(e)) addCustomEngine();
  });
  // Bound before the results panel's own listeners (this module runs first), so that the panel
  // renders with the chip already in place.
  const input = $("search-input");
  input.addEventListener("input", onMarkedKeyword);
  input.addEventListener("keydown", onKeywordKey);
  $("search-chip").addEventListener("mousedown", (e) => e.preventDefault());
  $("search-chip").addEventListener("click", () => {
    setChip(null);
    boxChanged(input, input.value);
    input.focus();
  });
}
