// Zibrel Toolbar — site keywords. A keyword and a blank in front of the text ("yt cats")
// send that search to the keyword's site without changing the selected one.
import {
  features, $, showMsg, text, isActingEnter, addCustomEngine, getCustomEngines, templateDomain, setFavicon,
  selectedSite, catalogue, bridged
} from "./page.js";

// Built-in keywords, two to four ASCII letters, each unique. A custom engine's
// keyword takes precedence over these.
export const SITE_KEYWORDS = {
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

// The custom engine whose keyword is `word`, without regard to case, or undefined.
function customEngineWithKeyword(word) {
  const lower = word.toLowerCase();
  return getCustomEngines().find(
    (engine) => engine && typeof engine.keyword === "string" && engine.keyword.toLowerCase() === lower
  );
}

// The destination a keyword names: {site, name, domain}, or null.
function keywordDestination(word) {
  const custom = customEngineWithKeyword(word);
  if (custom) {
    return { site: catalogue.customPrefix + String(custom.id), name: String(custom.name), domain: templateDomain(custom.url) };
  }
  const lower = word.toLowerCase();
  const site = catalogue.sites.find((s) => SITE_KEYWORDS[s.id] === lower);
  return site ? { site: site.id, name: site.name, domain: site.domain } : null;
}

// Where a trimmed box text is searched: {site, q, keyword, name, domain}. A
// first word that is a keyword, followed by a blank and more text, names the
// site; anything else goes to the selected site as it stands.
export function searchTarget(typed) {
  const match = /^(\S+)\s+(\S[\s\S]*)$/.exec(typed);
  const named = match ? keywordDestination(match[1]) : null;
  if (!named) return { site: selectedSite(), q: typed, keyword: "" };
  return { site: named.site, q: match[2].trim(), keyword: match[1], name: named.name, domain: named.domain };
}

// The stored keyword of a new custom engine: "" for none, or null after a
// refusal shown on the status line.
function checkEngineKeyword(raw) {
  const keyword = raw.trim();
  if (keyword === "") return "";
  if (!ENGINE_KEYWORD_PATTERN.test(keyword)) {
    showMsg(text("msg.keywordInvalid"), false);
    return null;
  }
  if (customEngineWithKeyword(keyword)) {
    showMsg(text("msg.keywordTaken"), false);
    return null;
  }
  return keyword;
}

// The icon of the site a keyword named, for the results panel's first row.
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
  $("engine-keyword").addEventListener("keydown", (e) => {
    if (isActingEnter(e)) addCustomEngine();
  });
}
