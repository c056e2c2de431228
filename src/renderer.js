// Zibrel Toolbar — bar page script. Classic script sharing the page's global
// scope with i18n.js (t, applyLang), which is loaded before it. What the bar does
// beyond its own controls lives in the feature modules loaded after it (see
// barFeatures below).
"use strict";

// ---- Host bridge -----------------------------------------------------------

// Without the host's bridge nothing below can work: stop here and leave the
// static French page on screen.
if (!window.hostBridge) throw new Error("hostBridge is missing: the bar page stays static");

function invoke(command, args) {
  try {
    return Promise.resolve(window.hostBridge.invoke(command, args));
  } catch (err) {
    return Promise.reject(err);
  }
}

function currentWindow() {
  return window.hostBridge.currentWindow();
}

// The host rejects with its error text; anything else is reduced to text.
function errorText(err) {
  if (typeof err === "string") return err;
  if (err && typeof err.message === "string") return err.message;
  return String(err);
}

// The host words its own refusals in French; the ones a person can meet are shown in the
// page's language. Any other text (a system's own) is shown as it stands.
const HOST_ERROR_KEYS = {
  "url invalide": "error.invalidUrl",
  "protocole non autorisé": "error.invalidUrl",
  "application introuvable": "error.appNotFound",
  "application non autorisée": "error.appNotFound",
  "application invalide": "error.appNotFound",
  "identifiant d'application invalide": "error.appNotFound",
  "service de lancement indisponible": "error.unavailable",
  "service d'ouverture indisponible": "error.unavailable",
  "service d'applications indisponible": "error.unavailable",
  "trop de lancements à la suite, réessayez dans un instant": "error.busy",
  "trop d'appels à la suite, réessayez dans un instant": "error.busy",
  "trop de demandes en attente": "error.busy",
};

/** A host's failure as a person reads it: the catalogue's text for a known refusal. */
function shownError(err) {
  const text = errorText(err);
  return Object.prototype.hasOwnProperty.call(HOST_ERROR_KEYS, text) ? t(HOST_ERROR_KEYS[text], lang) : text;
}

function ignore() {}

function $(id) {
  return document.getElementById(id);
}

// A key that belongs to an input method's composition: its keydown comes with isComposing,
// or keyCode 229 in engines that report it that way. Such an Enter confirms the composition.
function isComposingKey(e) {
  return Boolean(e.isComposing) || e.keyCode === 229;
}

// An Enter that should act: not one of a composition, and not the repeats of a held key,
// each of which would act again.
function isActingEnter(e) {
  return e.key === "Enter" && !isComposingKey(e) && !e.repeat;
}

// "Only the latest answer counts": the returned function starts a new round each time it is
// called and gives back a test that holds until the next round starts, so an answer that
// comes back after a newer request was made can tell it is stale.
function latestAnswer() {
  let round = 0;
  return () => {
    const mine = ++round;
    return () => mine === round;
  };
}

// ---- Feature modules -------------------------------------------------------

// The hook between this script and the feature modules (page.js is their one way in). The
// modules run after this script, when the page has been parsed: each one replaces the entries
// it provides as it loads, and brings its part of the page up to date then. Until then, and
// for a module that failed to load, an entry keeps the plain behaviour given here.
const barFeatures = {
  /** Where a trimmed box text is searched: {site, q}; a confirmed keyword (keywords.js). */
  searchTarget: (text) => ({ site: currentSite, q: text }),
  /** The keyword of a custom engine: "" for none, null when refused beside `field`; an engine
   *  being edited (`exceptId`) keeps its own keyword (keywords.js). */
  engineKeyword: () => "",
  /** The keyword the picker shows for a destination id, "" for none (keywords.js). */
  siteKeyword: () => "",
  /** The results panel under the box (results.js): closing it settles once the window is back
   *  at the bar's size; with {windowTaken: true} another panel takes the window as it is. */
  closeResults: () => Promise.resolve(),
  refreshResults: ignore,
  /** Forgets what the results panel learnt from the person's choices (results.js). */
  forgetChoices: ignore,
  /** Where the bar is while the results panel has grown its window: {x, y} or null. */
  barPlaceUnderResults: () => null,
  /** Whether the window has been asked to grow for the results panel. */
  windowGrownForResults: () => false,
  /** A panel has closed in a window that still has its size (panel_closing.js). */
  panelClosing: ignore,
  /** The installed application a typed shortcut program names, as the identifier to store; null
   *  when no installed application answers to it (installed_apps.js). */
  resolveShortcutApp: (typed) => Promise.resolve(SHORTCUT_APP_PATTERN.test(typed) ? typed : null),
  /** Text direction of the language and of typed texts (direction.js). */
  markTextDirection: ignore,
  /** Launcher buttons that do not fit and their menu (overflow.js). */
  fitLauncher: ignore,
  launcherTextChanged: ignore,
  closeAppsMenu: ignore,
  /** An Escape the module handles before the panels': true when it did (overflow.js). */
  escapeFirst: () => false,
  /** Run in order at the end of the start-up, after the start-at-login switch was sent. */
  startUp: [],
};

// ---- Local settings store --------------------------------------------------

const KEY_THEME = "zb-theme";
const KEY_LANG = "zb-lang";
const KEY_TRANSPARENCY = "zb-transparency";
const KEY_SITE = "zb-site";
const KEY_AUTOSTART = "zb-autostart";
const KEY_WEATHER_ENABLED = "zb-weather-enabled";
const KEY_CITY = "zb-city";
const KEY_HISTORY = "zb-history";
const KEY_CUSTOM_ENGINES = "zb-custom-engines";
const KEY_CUSTOM_APPS = "zb-custom-apps";

// A scalar setting: the stored text when it is a non-empty string, else the default.
function readSetting(key, fallback) {
  const value = localStorage.getItem(key);
  return typeof value === "string" && value !== "" ? value : fallback;
}

// On/off switches: everything but "off" means on, so a missing key is on.
function readSwitch(key) {
  return localStorage.getItem(key) !== "off";
}

// The list keys: absent, unparsable or non-array text reads as an empty list.
// The stored text is left as it is; the next write of the list replaces it.
function readList(key) {
  const raw = localStorage.getItem(key);
  if (raw === null) return [];
  try {
    const value = JSON.parse(raw);
    return Array.isArray(value) ? value : [];
  } catch (_) {
    return [];
  }
}

function writeSetting(key, value) {
  localStorage.setItem(key, String(value));
}

function writeList(key, list) {
  localStorage.setItem(key, JSON.stringify(list));
}

// The weather city: stored text, or "Paris" when missing or empty.
function readCity() {
  return readSetting(KEY_CITY, "Paris");
}

// ---- Page state ------------------------------------------------------------

let theme = readSetting(KEY_THEME, "dark");
// Until the person picks a language in the settings, each start follows the desktop's.
let lang = readSetting(KEY_LANG, i18nStartLanguage(window.hostBridge.desktopLanguage));
let transparency = readSetting(KEY_TRANSPARENCY, "0");
let alwaysTop = true;
let currentSite = readSetting(KEY_SITE, "google");
let autostart = readSwitch(KEY_AUTOSTART);
let weatherEnabled = readSwitch(KEY_WEATHER_ENABLED);
let savedBarPos = null;

// ---- Theme, transparency and language --------------------------------------

function markLanguageGrid() {
  document.querySelectorAll(".lang-card").forEach((card) => {
    card.classList.toggle("active", card.dataset.lang === lang);
    card.setAttribute("aria-pressed", String(card.dataset.lang === lang));
  });
}

function applyTheme() {
  document.documentElement.setAttribute("data-theme", theme);
  for (const name of ["dark", "light"]) $("theme-" + name).setAttribute("aria-pressed", String(theme === name));
  markLanguageGrid();
  markThemeButtons();
  markWindowColour();
}

// The theme in use is the pressed one of the two buttons, for the eye and for a screen reader.
function markThemeButtons() {
  for (const [id, name] of [["theme-dark", "dark"], ["theme-light", "light"]]) {
    const on = theme === name;
    $(id).classList.toggle("active", on);
    $(id).setAttribute("aria-pressed", String(on));
  }
}

// The colour last named to the host for the window (see markWindowColour).
let windowColourSent = "";

// The colour that fills the window in its current view, given to the host as the page's theme
// colour: the host paints the window in it where the page has not painted yet (on showing, on
// resizing), so a new frame never comes after a black or stale one. A translucent bar names
// none, so that the desktop shows through what the page leaves clear. It is named here, with
// the theme, so that the host has it before the page's first other request.
function markWindowColour() {
  const meta = document.querySelector('meta[name="theme-color"]');
  if (!meta) return;
  const panel = document.querySelector(".bar").classList.contains("hidden-by-modal");
  // The window grown for the results panel is cut by the host to the strip and the panel, so it
  // stays opaque; where the page leaves it clear inside that shape (around the panel's rounded
  // corners), the window takes the panel's colour.
  const results = barFeatures.windowGrownForResults();
  const name = panel ? "--bg-soft" : composited && barOpacity(transparency) < 1 ? "" : results ? "--bg-soft" : "--bar-bg";
  const colour = name ? resolvedColour(`var(${name})`) : "transparent";
  meta.setAttribute("content", colour || "transparent");
  // The theme colour reaches the host only once the page has rendered in a shown window: too
  // late for the first frame after the bar is shown at start. It is named to the host as well.
  const named = colour || "transparent";
  if (named !== windowColourSent) {
    windowColourSent = named;
    invoke("set_window_colour", { colour: named }).catch(ignore);
  }
}

// A colour as the engine computes it ("rgb(30, 20, 44)"): a custom property's own text keeps
// the stylesheet's escapes ("\#1e142c"), which is no colour to anyone else.
function resolvedColour(value) {
  const probe = document.createElement("i");
  probe.style.color = value;
  document.body.appendChild(probe);
  const colour = getComputedStyle(probe).color;
  probe.remove();
  return colour;
}

// Opacity factor of the bar for a stored percentage: integer, 0 when
// unparsable, clamped to 0..40.
function barOpacity(percentText) {
  let v = parseInt(percentText, 10);
  if (!Number.isFinite(v)) v = 0;
  v = Math.min(40, Math.max(0, v));
  // (100 − v) / 100 rather than 1 − v/100 keeps 0.85 from becoming 0.8500000000000001.
  return (100 - v) / 100;
}

// Whether a compositing manager runs (the host says, "get_compositing" and "zb-compositing"):
// without one what the page leaves clear shows black, so the bar stays opaque whatever is chosen.
// Opaque until the host has answered: a bar made see-through and then opaque again at once
// would move its view into the compositor and out again for nothing.
let composited = false;

function setCompositing(on) {
  if (typeof on !== "boolean" || on === composited) return;
  composited = on;
  applyTransparency();
}

function applyTransparency() {
  const root = document.documentElement;
  const opacity = composited ? barOpacity(transparency) : 1;
  $("transparency-note").classList.toggle("hidden", composited);
  root.style.setProperty("--bar-opacity", String(opacity));
  // The bar's backdrop blur is drawn only when something can show through it (styles.css).
  if (opacity < 1) root.setAttribute("data-translucent", "");
  else root.removeAttribute("data-translucent");
  markWindowColour();
}

function applyLanguageUI() {
  applyLang(lang);
  $("about-text").textContent = t("about.text", lang);
  $("footnote").textContent = t("footer.rights", lang);
  buildSiteMenu();
  renderShortcutList();
  renderEngineList();
  markLanguageGrid();
  markWeatherUnavailable();
  barFeatures.refreshResults();
  markAlwaysTop();
  barFeatures.markTextDirection();
  barFeatures.fitLauncher();
}

// ---- Feedback: toast and status line ---------------------------------------

const TOAST_MS = 3500;
const STATUS_MS = 6000;
let toastTimer = null;
let statusTimer = null;

// On the bar the toast takes the place of the processor and weather figures, which are no
// controls: the search box and the buttons stay in sight and within reach (styles.css).
function showToast(msg, ok) {
  const toast = $("toast");
  toast.textContent = msg;
  toast.className = ok ? "toast ok" : "toast ko";
  placeToast(toast);
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => {
    toast.className = "toast hidden";
    document.querySelector(".bar").classList.remove("toasting");
  }, TOAST_MS);
}

function placeToast(toast) {
  const bar = document.querySelector(".bar");
  const onBar = !bar.classList.contains("hidden-by-modal");
  bar.classList.toggle("toasting", onBar);
  if (onBar) toast.setAttribute("data-place", "bar");
  else toast.removeAttribute("data-place");
  for (const side of ["left", "right", "top", "maxWidth"]) toast.style[side] = "";
  if (!onBar) return;
  const shown = [document.querySelector(".stat"), $("weather")].filter((el) => el && el.offsetParent !== null);
  const rects = shown.map((el) => el.getBoundingClientRect()).filter((r) => r.width > 0);
  if (rects.length === 0) return;
  // From the launcher's end (the free stretch before the figures) to the figures' end: no control
  // lies there. The toast keeps to the figures' side and grows towards the launcher as needed.
  const figuresLeft = Math.min(...rects.map((r) => r.left));
  const right = Math.max(...rects.map((r) => r.right));
  const apps = $("apps").getBoundingClientRect();
  const left = apps.width > 0 && apps.right < figuresLeft ? apps.right + 8 : figuresLeft;
  const top = Math.min(...rects.map((r) => r.top));
  const bottom = Math.max(...rects.map((r) => r.bottom));
  toast.style.right = Math.max(0, window.innerWidth - right) + "px";
  toast.style.maxWidth = right - left + "px";
  // The bar's own middle, also in a window grown for the results panel.
  toast.style.top = (top + bottom) / 2 + "px";
}

// A form's message, right after the control it is about (a field, or the button that adds), so
// that it is read where the person looks; it goes when the field is typed in again.
const FIELD_MSG_MS = 6000;

function showFieldMsg(control, msg, ok) {
  const holder = control.closest(".field") || control.parentElement;
  let line = holder.querySelector(":scope > .field-msg");
  if (!line) {
    line = document.createElement("div");
    line.className = "field-msg";
    holder.appendChild(line);
  }
  line.textContent = msg;
  line.className = ok ? "field-msg ok" : "field-msg ko";
  line.setAttribute("role", ok ? "status" : "alert");
  if (!ok) control.setAttribute("aria-invalid", "true");
  const id = control.id ? control.id + "-msg" : "";
  if (id) {
    line.id = id;
    control.setAttribute("aria-describedby", id);
  }
  barFeatures.markTextDirection();
  clearTimeout(line.zbTimer);
  const clear = () => {
    clearTimeout(line.zbTimer);
    line.remove();
    control.removeAttribute("aria-invalid");
    if (id) control.removeAttribute("aria-describedby");
  };
  line.zbTimer = setTimeout(clear, FIELD_MSG_MS);
  if (!ok) control.addEventListener("input", clear, { once: true });
}

// Each message stays its full time: the timer of an earlier one would clear the
// line under the newer message.
function showMsg(msg, ok) {
  const line = $("status-msg");
  line.textContent = msg;
  line.className = ok ? "status-msg ok" : "status-msg ko";
  clearTimeout(statusTimer);
  statusTimer = setTimeout(() => {
    line.textContent = "";
    line.className = "status-msg";
  }, STATUS_MS);
}

// ---- Window buttons: always on top and minimise ----------------------------

async function toggleAlwaysTop() {
  try {
    alwaysTop = Boolean(await invoke("toggle_always_on_top"));
  } catch (_) {
    // The window keeps its state, and so does the button.
  }
  markAlwaysTop();
}

// The button tells the window's state in the current language, also after a change of language.
function markAlwaysTop() {
  const btn = $("always-top-btn");
  btn.classList.toggle("active", alwaysTop);
  btn.title = t(alwaysTop ? "top.on" : "top.off", lang);
}

function bindWindowButtons() {
  $("always-top-btn").addEventListener("click", toggleAlwaysTop);
  // A failed minimise is left unhandled on purpose: there is nothing to show.
  $("minimize-btn").addEventListener("click", () => invoke("minimize_window"));
}

// ---- Site catalogue and search --------------------------------------------

// Groups in picker order: each label is an emoji, a blank and the French name.
const GROUP_ENGINES = "🔎 Moteurs";
const GROUP_SOCIAL = "👥 Réseaux sociaux";
const GROUP_MARKET = "🛍️ Marketplace";
const GROUP_MEDIA = "🎬 Médias";
const GROUP_COMMUNITIES = "💬 Communautés";
const GROUP_TECH = "💻 Tech";
const GROUP_AI = "🤖 IA";
const GROUP_CUSTOM = "⚙️ Personnalisés";

const SITE_GROUPS = [GROUP_ENGINES, GROUP_SOCIAL, GROUP_MARKET, GROUP_MEDIA, GROUP_COMMUNITIES, GROUP_TECH, GROUP_AI];

// Catalogue key of a group title, by the label's text after its first blank.
const GROUP_KEYS = {
  "Moteurs": "grp.engines",
  "Réseaux sociaux": "grp.social",
  "Marketplace": "grp.market",
  "Médias": "grp.media",
  "Communautés": "grp.communities",
  "Tech": "grp.tech",
  "IA": "grp.ai",
  "Personnalisés": "grp.custom",
};

// Built-in destinations in picker order. A template holds at most one "{q}".
const SITES = [
  { id: "google", name: "Google", group: GROUP_ENGINES, url: "https://www.google.com/search?q={q}", domain: "google.com" },
  { id: "bing", name: "Bing", group: GROUP_ENGINES, url: "https://www.bing.com/search?q={q}", domain: "bing.com" },
  { id: "duckduckgo", name: "DuckDuckGo", group: GROUP_ENGINES, url: "https://duckduckgo.com/?q={q}", domain: "duckduckgo.com" },
  { id: "instagram", name: "Instagram", group: GROUP_SOCIAL, url: "https://www.instagram.com/{q}", domain: "instagram.com" },
  { id: "tiktok", name: "TikTok", group: GROUP_SOCIAL, url: "https://www.tiktok.com/search?q={q}", domain: "tiktok.com" },
  { id: "x", name: "X", group: GROUP_SOCIAL, url: "https://x.com/search?q={q}", domain: "x.com" },
  { id: "facebook", name: "Facebook", group: GROUP_SOCIAL, url: "https://www.facebook.com", domain: "facebook.com" },
  { id: "reddit", name: "Reddit", group: GROUP_SOCIAL, url: "https://www.reddit.com/search/?q={q}", domain: "reddit.com" },
  { id: "linkedin", name: "LinkedIn", group: GROUP_SOCIAL, url: "https://www.linkedin.com", domain: "linkedin.com" },
  { id: "amazon", name: "Amazon", group: GROUP_MARKET, url: "https://www.amazon.com/s?k={q}", domain: "amazon.com" },
  { id: "ebay", name: "eBay", group: GROUP_MARKET, url: "https://www.ebay.com/sch/i.html?_nkw={q}", domain: "ebay.com" },
  { id: "leboncoin", name: "Leboncoin", group: GROUP_MARKET, url: "https://www.leboncoin.fr/recherche?text={q}", domain: "leboncoin.fr" },
  { id: "vinted", name: "Vinted", group: GROUP_MARKET, url: "https://www.vinted.fr/catalog?search_text={q}", domain: "vinted.fr" },
  { id: "aliexpress", name: "AliExpress", group: GROUP_MARKET, url: "https://fr.aliexpress.com/wholesale?SearchText={q}", domain: "aliexpress.com" },
  { id: "youtube", name: "YouTube", group: GROUP_MEDIA, url: "https://www.youtube.com/results?search_query={q}", domain: "youtube.com" },
  { id: "twitch", name: "Twitch", group: GROUP_MEDIA, url: "https://www.twitch.tv/{q}", domain: "twitch.tv" },
  { id: "spotify", name: "Spotify", group: GROUP_MEDIA, url: "https://open.spotify.com/search/{q}", domain: "spotify.com" },
  { id: "netflix", name: "Netflix", group: GROUP_MEDIA, url: "https://www.netflix.com", domain: "netflix.com" },
  { id: "quora", name: "Quora", group: GROUP_COMMUNITIES, url: "https://www.quora.com/search?q={q}", domain: "quora.com" },
  { id: "discord", name: "Discord", group: GROUP_COMMUNITIES, url: "https://discord.com", domain: "discord.com" },
  { id: "github", name: "GitHub", group: GROUP_TECH, url: "https://github.com/search?q={q}", domain: "github.com" },
  { id: "stackoverflow", name: "Stack Overflow", group: GROUP_TECH, url: "https://stackoverflow.com/search?q={q}", domain: "stackoverflow.com" },
  { id: "huggingface", name: "Hugging Face", group: GROUP_TECH, url: "https://huggingface.co/search?q={q}", domain: "huggingface.co" },
  { id: "npm", name: "npm", group: GROUP_TECH, url: "https://www.npmjs.com/search?q={q}", domain: "npmjs.com" },
  { id: "chatgpt", name: "ChatGPT", group: GROUP_AI, url: "https://chatgpt.com/", domain: "openai.com" },
  { id: "claude", name: "Claude", group: GROUP_AI, url: "https://claude.ai/", domain: "claude.ai" },
  { id: "gemini", name: "Gemini", group: GROUP_AI, url: "https://gemini.google.com/", domain: "gemini.google.com" },
  { id: "perplexity", name: "Perplexity", group: GROUP_AI, url: "https://www.perplexity.ai/search?q={q}", domain: "perplexity.ai" },
  { id: "copilot", name: "Microsoft Copilot", group: GROUP_AI, url: "https://copilot.microsoft.com/", domain: "microsoft.com" },
  { id: "grok", name: "Grok", group: GROUP_AI, url: "https://grok.com/", domain: "grok.com" },
  { id: "deepseek", name: "DeepSeek", group: GROUP_AI, url: "https://chat.deepseek.com/", domain: "deepseek.com" },
];

const CUSTOM_PREFIX = "custom:";
const PRODUCT_NAME = "Zibrel Toolbar";

// The host fetches and keeps site icons and serves them at our own address: no request of the
// page leaves the machine.
const FAVICON_PROVIDERS = [(d) => "favicon/" + encodeURIComponent(d)];

function findSite(id) {
  return SITES.find((site) => site.id === id) || null;
}

function getCustomEngines() {
  return readList(KEY_CUSTOM_ENGINES);
}

// Ids are compared as text, whatever the stored JSON made of them.
function findCustomEngine(id) {
  return getCustomEngines().find((engine) => engine && String(engine.id) === id) || null;
}

// Host name of a template without a leading "www.", or "" when it does not parse.
function templateDomain(url) {
  try {
    return new URL(String(url)).hostname.replace(/^www\./, "");
  } catch (_) {
    return "";
  }
}

// The URL template of a destination id; an unknown one is Google's.
function siteTemplate(engine) {
  let template = null;
  if (engine.startsWith(CUSTOM_PREFIX)) {
    const custom = findCustomEngine(engine.slice(CUSTOM_PREFIX.length));
    if (custom && typeof custom.url === "string") template = custom.url;
  } else {
    const site = findSite(engine);
    if (site) template = site.url;
  }
  return template === null ? findSite("google").url : template;
}

function getSiteUrl(engine, q) {
  const template = siteTemplate(engine);
  if (!template.includes("{q}")) return template;
  // A replacer function keeps "$" sequences in the query from being read as patterns.
  return template.replace("{q}", () => encodeURIComponent(q));
}

// Searches `q` on the destination `site` as given: no row's text is ever read again for where
// it goes. The history remembers a site other than the selected one, so that its row searches
// there again; a site whose address takes no query is only opened, and records nothing.
function searchAt(site, q) {
  const text = String(q).trim();
  if (text && siteTemplate(site).includes("{q}")) pushHistory(text, site === currentSite ? "" : site);
  barFeatures.closeResults();
  // No text is no search: the site's home page opens instead of its page of results for nothing.
  const url = text ? getSiteUrl(site, text) : siteHome(site);
  invoke("open_url", { url }).catch((err) => {
    showToast(t("search.btn", lang) + " — " + shownError(err), false);
  });
}

// The page a destination opens without a query: a template that takes one gives its site's
// home page, any other is its own page.
function siteHome(site) {
  const template = siteTemplate(site);
  if (!template.includes("{q}")) return template;
  try {
    return new URL(template.replace("{q}", "")).origin + "/";
  } catch (_) {
    return "https://www.google.com/";
  }
}

// The box's text on its destination: the selected site, or the keyword's one that the person
// confirmed (keywords.js). An empty box searches nothing; with a keyword's chip it opens that
// site's home page.
function doSearch() {
  const target = barFeatures.searchTarget($("search-input").value.trim());
  if (!target.q && !target.keyword) return;
  searchAt(target.site, target.q);
}

function escapeXml(text) {
  return text.replace(/[<>&"']/g, (c) => "&#" + c.charCodeAt(0) + ";");
}

// 32 × 32 violet square with the domain's first letter, as an SVG data URL.
function letterAvatar(domain) {
  const rest = (domain || "").replace(/^www\./, "");
  const letter = (rest ? Array.from(rest)[0] : PRODUCT_NAME[0]).toUpperCase();
  const svg =
    '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">' +
    '<rect width="32" height="32" rx="7" fill="#7a2fe2"/>' +
    '<text x="16" y="21.5" text-anchor="middle" font-family="Segoe UI, Arial, sans-serif" font-size="16" font-weight="700" fill="#ffffff">' +
    escapeXml(letter) +
    "</text></svg>";
  return "data:image/svg+xml;utf8," + encodeURIComponent(svg);
}

// Tries each favicon provider in turn on load errors, then the letter avatar.
function setFavicon(img, domain) {
  if (!domain) {
    img.onerror = null;
    img.src = letterAvatar("");
    return;
  }
  let next = 0;
  const tryNext = () => {
    if (next < FAVICON_PROVIDERS.length) {
      img.src = FAVICON_PROVIDERS[next++](domain);
      return;
    }
    img.onerror = null;
    img.src = letterAvatar(domain);
  };
  img.onerror = tryNext;
  tryNext();
}

// An engine's name is shown whole on the picker's button and on the chip: longer ones would be
// cut there. Counted in characters as a person counts them (code points).
const ENGINE_NAME_MAX = 24;

// The checked fields of an engine form ({name, url, keyword}), or null once the first refusal
// is shown beside its field; `exceptId` is the engine being edited.
function readEngineForm(nameInput, urlInput, keywordInput, exceptId = "") {
  const name = nameInput.value.trim();
  const url = urlInput.value.trim();
  if (!name) {
    showFieldMsg(nameInput, t("msg.nameRequired", lang), false);
    return null;
  }
  if (Array.from(name).length > ENGINE_NAME_MAX) {
    showFieldMsg(nameInput, t("msg.engineNameLong", lang), false);
    return null;
  }
  if (!url.includes("{q}") || !(url.startsWith("https://") || url.startsWith("http://"))) {
    showFieldMsg(urlInput, t("msg.engineInvalid", lang), false);
    return null;
  }
  const keyword = barFeatures.engineKeyword(keywordInput.value, keywordInput, exceptId);
  if (keyword === null) return null;
  return { name, url, keyword };
}

function addCustomEngine() {
  const nameInput = $("engine-name");
  const urlInput = $("engine-url");
  const form = readEngineForm(nameInput, urlInput, $("engine-keyword"));
  if (!form) return;
  const { name, url, keyword } = form;
  const engines = getCustomEngines();
  engines.push(keyword ? { id: String(Date.now()), name, url, keyword } : { id: String(Date.now()), name, url });
  writeList(KEY_CUSTOM_ENGINES, engines);
  nameInput.value = "";
  urlInput.value = "";
  $("engine-keyword").value = "";
  renderEngineList();
  buildSiteMenu();
  showFieldMsg($("add-engine-btn"), t("msg.engineAdded", lang), true);
}

// Saves an edited engine in place: same id, so the selected site and history rows stay its own.
// An engine removed meanwhile is not brought back.
function saveCustomEngine(id, form) {
  const engines = getCustomEngines();
  const engine = engines.find((e) => e && String(e.id) === id);
  if (!engine) return false;
  engine.name = form.name;
  engine.url = form.url;
  if (form.keyword) engine.keyword = form.keyword;
  else delete engine.keyword;
  writeList(KEY_CUSTOM_ENGINES, engines);
  buildSiteMenu();
  if (currentSite === CUSTOM_PREFIX + id) showSite(currentSite);
  return true;
}

// Searches for a destination that no longer exists go to Google (getSiteUrl), so the
// bar shows Google once the selected engine is deleted.
function deleteCustomEngine(id) {
  writeList(KEY_CUSTOM_ENGINES, getCustomEngines().filter((engine) => !(engine && String(engine.id) === id)));
  renderEngineList();
  buildSiteMenu();
  if (currentSite === CUSTOM_PREFIX + id) showSite("google");
}

// The engine whose row shows its fields for editing, "" for none.
let editedEngine = "";

function engineInput(className, value, placeholderKey) {
  const input = document.createElement("input");
  input.type = "text";
  input.className = "shortcut-input " + className;
  input.value = value;
  input.placeholder = t(placeholderKey, lang);
  input.autocomplete = "off";
  input.spellcheck = false;
  input.setAttribute("aria-label", t(placeholderKey, lang));
  return input;
}

// A row of the list as a small form: name, address and keyword, then save and cancel.
function engineEditRow(engine) {
  const id = String(engine.id);
  const item = document.createElement("div");
  item.className = "engine-item editing";
  const name = engineInput("engine-edit-name", String(engine.name), "engines.name");
  name.maxLength = ENGINE_NAME_MAX * 2;
  const url = engineInput("engine-edit-url", String(engine.url), "engines.url");
  const keyword = engineInput("engine-edit-keyword", typeof engine.keyword === "string" ? engine.keyword : "", "engines.keyword");
  keyword.maxLength = 16;
  const fields = document.createElement("div");
  fields.className = "engine-edit-fields";
  for (const input of [name, url, keyword]) {
    const cell = document.createElement("div");
    cell.className = "engine-edit-cell";
    cell.appendChild(input);
    fields.appendChild(cell);
  }
  const save = document.createElement("button");
  save.type = "button";
  save.className = "btn primary engine-save";
  save.textContent = t("engines.save", lang);
  const cancel = document.createElement("button");
  cancel.type = "button";
  cancel.className = "btn engine-cancel";
  cancel.textContent = t("engines.cancel", lang);
  const done = (focusEdit) => {
    editedEngine = "";
    renderEngineList();
    if (focusEdit) {
      const again = $("engine-list").querySelector('.engine-edit[data-engine="' + CSS.escape(id) + '"]');
      if (again) again.focus();
    }
  };
  const commit = () => {
    const form = readEngineForm(name, url, keyword, id);
    if (!form) return;
    saveCustomEngine(id, form);
    done(true);
    const edit = $("engine-list").querySelector('.engine-edit[data-engine="' + CSS.escape(id) + '"]');
    if (edit) showFieldMsg(edit, t("msg.engineSaved", lang), true);
  };
  save.addEventListener("click", commit);
  cancel.addEventListener("click", () => done(true));
  for (const input of [name, url, keyword]) {
    input.addEventListener("keydown", (e) => {
      if (isActingEnter(e)) commit();
      else if (e.key === "Escape") {
        // Escape leaves the editing, not the settings panel.
        e.preventDefault();
        e.stopPropagation();
        done(true);
      }
    });
  }
  const actions = document.createElement("div");
  actions.className = "engine-edit-actions";
  actions.append(save, cancel);
  item.append(fields, actions);
  return item;
}

function renderEngineList() {
  const list = $("engine-list");
  list.textContent = "";
  const engines = getCustomEngines().filter((engine) => engine);
  if (engines.length === 0) {
    const empty = document.createElement("div");
    empty.className = "engine-empty";
    empty.textContent = t("engines.empty", lang);
    list.appendChild(empty);
    barFeatures.markTextDirection();
    return;
  }
  for (const engine of engines) {
    if (String(engine.id) === editedEngine) {
      list.appendChild(engineEditRow(engine));
      continue;
    }
    const item = document.createElement("div");
    item.className = "engine-item";
    const name = document.createElement("span");
    name.className = "engine-name";
    name.textContent = String(engine.name);
    if (typeof engine.keyword === "string" && engine.keyword) {
      const keyword = document.createElement("code");
      keyword.className = "engine-kw";
      keyword.textContent = engine.keyword;
      name.append(" ", keyword);
    }
    const url = document.createElement("span");
    url.className = "engine-url";
    url.textContent = String(engine.url);
    const del = document.createElement("button");
    del.type = "button";
    del.className = "engine-del";
    del.textContent = t("sh.delete", lang);
    del.addEventListener("click", () => deleteCustomEngine(String(engine.id)));
    const edit = document.createElement("button");
    edit.type = "button";
    edit.className = "engine-edit";
    edit.dataset.engine = String(engine.id);
    edit.textContent = t("engines.edit", lang);
    edit.addEventListener("click", () => {
      editedEngine = String(engine.id);
      renderEngineList();
      const first = list.querySelector(".engine-edit-name");
      if (first) first.focus();
    });
    const buttons = document.createElement("div");
    buttons.className = "engine-buttons";
    buttons.append(edit, del);
    item.append(name, url, buttons);
    list.appendChild(item);
  }
  barFeatures.markTextDirection();
}

function bindEngineForm() {
  $("add-engine-btn").addEventListener("click", addCustomEngine);
  for (const id of ["engine-name", "engine-url"]) {
    $(id).addEventListener("keydown", (e) => {
      if (isActingEnter(e)) addCustomEngine();
    });
  }
}

// ---- Search history and voice input ----------------------------------------

const HISTORY_MAX = 15;
const HISTORY_HIDE_DELAY_MS = 180;

// History entries as {q, site}: a stored text searches the selected site (site ""); a stored
// {q, site} was searched on another one, which its row names and searches again.
function readHistory() {
  return readList(KEY_HISTORY).map((raw) =>
    raw && typeof raw === "object" && typeof raw.q === "string" && typeof raw.site === "string" && raw.site
      ? { q: raw.q, site: raw.site }
      : { q: String(raw), site: "" }
  );
}

function writeHistory(entries) {
  writeList(KEY_HISTORY, entries.slice(0, HISTORY_MAX).map((e) => (e.site ? { q: e.q, site: e.site } : e.q)));
}

function sameHistoryEntry(a, b) {
  return a.site === b.site && a.q.toLowerCase() === b.q.toLowerCase();
}

function pushHistory(term, site = "") {
  const entry = { q: term, site };
  const kept = readHistory().filter((e) => !sameHistoryEntry(e, entry));
  kept.unshift(entry);
  writeHistory(kept);
}

function removeHistoryEntry(entry) {
  writeHistory(readHistory().filter((e) => !(e.site === entry.site && e.q === entry.q)));
}

// A cleared history can be brought back for a few seconds: the panel offers it in its head.
const HISTORY_UNDO_MS = 8000;
let clearedHistory = null;

function clearHistory() {
  const entries = readHistory();
  localStorage.removeItem(KEY_HISTORY);
  barFeatures.forgetChoices();
  if (clearedHistory) clearTimeout(clearedHistory.timer);
  clearedHistory = null;
  if (entries.length > 0) {
    const pending = { entries, timer: 0 };
    pending.timer = setTimeout(() => {
      if (clearedHistory !== pending) return;
      clearedHistory = null;
      barFeatures.refreshResults();
    }, HISTORY_UNDO_MS);
    clearedHistory = pending;
  }
  barFeatures.refreshResults();
}

/** Whether a clearing of the history can still be undone. */
function historyClearUndoable() {
  return clearedHistory !== null;
}

// Brings the cleared entries back after any search made since, which stays the most recent.
function undoClearHistory() {
  if (!clearedHistory) return;
  const { entries, timer } = clearedHistory;
  clearTimeout(timer);
  clearedHistory = null;
  const kept = readHistory();
  for (const entry of entries) if (!kept.some((e) => sameHistoryEntry(e, entry))) kept.push(entry);
  writeHistory(kept);
  barFeatures.refreshResults();
}

function svgIcon(size, drawing) {
  const ns = "http://www.w3.org/2000/svg";
  const svg = document.createElementNS(ns, "svg");
  svg.setAttribute("viewBox", "0 0 24 24");
  svg.setAttribute("width", String(size));
  svg.setAttribute("height", String(size));
  svg.setAttribute("fill", "none");
  svg.setAttribute("stroke", "currentColor");
  svg.setAttribute("stroke-width", "2");
  svg.setAttribute("stroke-linecap", "round");
  svg.setAttribute("aria-hidden", "true");
  for (const [tag, attrs] of drawing) {
    const shape = document.createElementNS(ns, tag);
    for (const [k, v] of Object.entries(attrs)) shape.setAttribute(k, v);
    svg.appendChild(shape);
  }
  return svg;
}

const MAGNIFIER = [
  ["circle", { cx: "10.5", cy: "10.5", r: "6.5" }],
  ["path", { d: "M15.5 15.5L21 21" }],
];

// The drop-down itself has grown into the results panel of results.js.

let recognizer = null;
let listening = false;

function speechRecognition() {
  return window.SpeechRecognition || window.webkitSpeechRecognition || null;
}

function startVoiceSearch() {
  const Recognition = speechRecognition();
  if (!Recognition) return;
  // A click while a recogniser exists cancels it, whether it has reported its
  // start yet or not; otherwise a second recogniser would run beside the first.
  if (listening || recognizer) {
    stopVoiceSearch();
    return;
  }
  const rec = new Recognition();
  rec.lang = lang;
  rec.interimResults = false;
  rec.maxAlternatives = 1;
  // Events of a recogniser that has since been stopped or replaced are ignored,
  // so a late "end" cannot cancel the next one.
  const current = () => recognizer === rec;
  rec.onstart = () => {
    if (!current()) return;
    listening = true;
    $("voice-btn").classList.add("listening");
  };
  rec.onresult = (e) => {
    if (!current()) return;
    const alt = e.results && e.results[0] && e.results[0][0];
    $("search-input").value = alt && typeof alt.transcript === "string" ? alt.transcript.trim() : "";
    doSearch();
    stopVoiceSearch();
  };
  rec.onerror = () => {
    if (current()) stopVoiceSearch();
  };
  rec.onend = () => {
    if (current()) stopVoiceSearch();
  };
  recognizer = rec;
  try {
    rec.start();
  } catch (_) {
    stopVoiceSearch();
  }
}

function stopVoiceSearch() {
  listening = false;
  $("voice-btn").classList.remove("listening");
  const rec = recognizer;
  recognizer = null;
  if (rec) {
    try {
      rec.abort();
    } catch (_) {
      // Already stopped.
    }
  }
}

function bindSearchHandlers() {
  $("search-btn").addEventListener("click", doSearch);
  // The box's keys, focus and blur belong to the results panel (results.js).
  // Where the engine has no recogniser (WebKitGTK has none) the button could never work: it is
  // not offered at all.
  $("voice-btn").hidden = !speechRecognition();
  $("voice-btn").addEventListener("click", startVoiceSearch);
}

// ---- Site picker panel -----------------------------------------------------

function groupTitle(label) {
  const blank = label.indexOf(" ");
  const emoji = blank < 0 ? "" : label.slice(0, blank);
  const rest = blank < 0 ? label : label.slice(blank + 1);
  const key = GROUP_KEYS[rest];
  if (!key) return label;
  return blank < 0 ? t(key, lang) : emoji + " " + t(key, lang);
}

function siteMenuGroups() {
  const groups = SITE_GROUPS.map((label) => ({
    label,
    entries: SITES.filter((site) => site.group === label).map((site) => ({ id: site.id, name: site.name, domain: site.domain })),
  }));
  const customs = getCustomEngines().filter((engine) => engine);
  if (customs.length > 0) {
    groups.push({
      label: GROUP_CUSTOM,
      entries: customs.map((engine) => ({
        id: CUSTOM_PREFIX + String(engine.id),
        name: String(engine.name),
        domain: templateDomain(engine.url),
        keyword: typeof engine.keyword === "string" ? engine.keyword : "",
      })),
    });
  }
  return groups;
}

function buildSiteMenu() {
  const menu = $("site-menu");
  menu.textContent = "";
  for (const group of siteMenuGroups()) {
    const title = document.createElement("div");
    title.className = "site-group";
    title.textContent = groupTitle(group.label);
    menu.appendChild(title);
    for (const entry of group.entries) {
      const item = document.createElement("button");
      item.type = "button";
      item.className = "site-item";
      item.dataset.site = entry.id;
      // The menu is built each time it opens, so the destination in use is marked as it is now.
      item.setAttribute("aria-pressed", String(entry.id === currentSite));
      const img = document.createElement("img");
      img.className = "favicon";
      img.alt = "";
      img.width = 17;
      img.height = 17;
      img.loading = "lazy";
      setFavicon(img, entry.domain);
      const name = document.createElement("span");
      name.textContent = entry.name;
      item.append(img, name);
      const keyword = barFeatures.siteKeyword(entry.id);
      if (keyword) {
        const tag = document.createElement("kbd");
        tag.className = "site-kw";
        tag.textContent = keyword;
        tag.title = t("picker.keyword", lang);
        item.appendChild(tag);
      }
      // The site searches go to now is marked, in the list and for a screen reader.
      if (entry.id === currentSite) {
        item.classList.add("selected");
        item.setAttribute("aria-current", "true");
      }
      item.addEventListener("click", () => selectSite(entry.id));
      menu.appendChild(item);
    }
  }
  barFeatures.markTextDirection();
}

function selectSite(id) {
  showSite(id);
  closeSitePicker();
}

// Makes `id` the destination and shows it on the bar. A destination that no longer exists
// (a deleted engine, a hand-edited store) sends its searches to Google, so Google is what
// the bar shows and stores.
function showSite(id) {
  // Only a "custom:" id names a custom engine, as in getSiteUrl.
  const custom = id.startsWith(CUSTOM_PREFIX) ? findCustomEngine(id.slice(CUSTOM_PREFIX.length)) : null;
  const site = custom ? null : findSite(id) || findSite("google");
  currentSite = custom ? id : site.id;
  writeSetting(KEY_SITE, currentSite);
  const name = $("site-current-name");
  const icon = $("site-current-icon");
  if (custom) {
    name.textContent = String(custom.name);
    setFavicon(icon, templateDomain(custom.url));
  } else {
    name.textContent = site.name;
    setFavicon(icon, site.domain);
  }
  barFeatures.fitLauncher();
}

function isShowing(id) {
  return !$(id).classList.contains("hidden");
}

async function openSitePicker() {
  barFeatures.closeAppsMenu();
  $("settings-modal").classList.add("hidden");
  await saveBarPos();
  buildSiteMenu();
  document.querySelector(".bar").classList.add("hidden-by-modal");
  markWindowColour();
  invoke("set_ui_mode", { mode: "picker" }).catch(ignore);
  $("site-picker-modal").classList.remove("hidden");
}

function closeSitePicker() {
  const wasShowing = isShowing("site-picker-modal");
  $("site-picker-modal").classList.add("hidden");
  if (isShowing("settings-modal")) return;
  if (wasShowing) barFeatures.panelClosing();
  document.querySelector(".bar").classList.remove("hidden-by-modal");
  markWindowColour();
  barFeatures.fitLauncher();
  if (savedBarPos) invoke("restore_bar", { x: savedBarPos.x, y: savedBarPos.y }).catch(ignore);
}

function bindPickerHandlers() {
  $("site-current").addEventListener("click", openSitePicker);
  $("picker-close").addEventListener("click", closeSitePicker);
  const overlay = $("site-picker-modal");
  overlay.addEventListener("click", (e) => {
    if (e.target === overlay) closeSitePicker();
  });
}

// ---- Launcher buttons and custom shortcuts ---------------------------------

// The fixed launcher programs, each with the catalogue key of its name (the system's own kind
// of program under each platform).
const BASE_SHORTCUTS = [
  { app: "explorer.exe", key: "apps.explorer" },
  { app: "cmd.exe", key: "apps.terminal" },
  { app: "powershell.exe", key: "apps.powershell" },
  { app: "calc.exe", key: "apps.calc" },
  { app: "notepad.exe", key: "apps.notepad" },
  { app: "taskmgr.exe", key: "apps.taskmgr" },
];

// What the host starts for each fixed button: its program's command name, null where none is
// installed (the button is then not offered), absent until the host has answered.
const baseProgram = new Map();

function baseButton(app) {
  return document.querySelector('#apps .app-btn[data-app="' + app + '"]');
}

// Asks the host once which program each fixed button starts; a button with none goes, and the
// settings list names the program of each one left. A failed question leaves the button as it is.
async function resolveBasePrograms() {
  await Promise.all(
    BASE_SHORTCUTS.map(async (base) => {
      let program;
      try {
        program = await invoke("app_program", { appName: base.app });
      } catch (_) {
        return;
      }
      baseProgram.set(base.app, typeof program === "string" && program !== "" ? program : null);
      const btn = baseButton(base.app);
      if (btn) btn.hidden = baseProgram.get(base.app) === null;
      markBaseRow(base.app);
    })
  );
  barFeatures.fitLauncher();
}

// The list's row of a fixed button, brought up to date in place (its icon is not asked again).
function markBaseRow(app) {
  const row = $("shortcut-list").querySelector('.shortcut-item.base[data-app="' + app + '"]');
  if (!row) return;
  const program = baseProgram.get(app);
  if (program === null) row.remove();
  else if (program !== undefined) row.querySelector(".shortcut-app").textContent = program;
}

const SHORTCUT_APP_PATTERN = /^[A-Za-z0-9._+\- ]{1,64}$/;

const GENERIC_APP_ICON =
  "data:image/svg+xml;utf8," +
  encodeURIComponent(
    '<svg xmlns="http://www.w3.org/2000/svg" width="18" height="18" viewBox="0 0 24 24" fill="none" stroke="#b791f6" stroke-width="1.8">' +
      '<rect x="3" y="3" width="7" height="7" rx="1.5"/><rect x="14" y="3" width="7" height="7" rx="1.5"/>' +
      '<rect x="3" y="14" width="7" height="7" rx="1.5"/><rect x="14" y="14" width="7" height="7" rx="1.5"/>' +
      "</svg>"
  );

// Program text → icon data URL, or null when the host gave none. Kept for the
// page's life so that list rebuilds do not ask the host again.
const appIconCache = new Map();

function getCustomApps() {
  return readList(KEY_CUSTOM_APPS);
}

// Why a program did not start, as the person reads it: a known refusal in the catalogue's
// words, anything else (the system's own text, in its own language) as "could not be started".
function shownLaunchError(err) {
  const text = errorText(err);
  return Object.prototype.hasOwnProperty.call(HOST_ERROR_KEYS, text) ? t(HOST_ERROR_KEYS[text], lang) : t("error.launchFailed", lang);
}

// `label`: the name the person sees on the button, which the toast of a failure names.
function startApp(app, label = app) {
  invoke("open_app", { appName: app }).catch((err) => {
    console.error("open_app " + app + ": " + errorText(err));
    showToast(label + " — " + shownLaunchError(err), false);
  });
}

function bindAppButtons() {
  $("apps").addEventListener("click", (e) => {
    const btn = e.target && e.target.closest ? e.target.closest(".app-btn") : null;
    const app = btn ? btn.dataset.app : "";
    if (!app) return;
    startApp(app, btn.title || app);
  });
}

// Requests made before the first answer each reach the host; later ones hit the cache.
async function ensureAppIcon(app) {
  if (appIconCache.has(app)) return appIconCache.get(app);
  let icon = null;
  try {
    icon = await invoke("app_icon", { appName: app });
  } catch (_) {
    icon = null;
  }
  appIconCache.set(app, icon);
  return icon;
}

function applyAppIcon(img, app) {
  img.onerror = () => {
    if (img.getAttribute("src") !== GENERIC_APP_ICON) img.src = GENERIC_APP_ICON;
  };
  ensureAppIcon(app).then((icon) => {
    if (!img.isConnected) return;
    img.src = typeof icon === "string" && icon !== "" ? icon : GENERIC_APP_ICON;
  });
}

function renderApps() {
  const apps = $("apps");
  apps.querySelectorAll(".app-btn-custom").forEach((btn) => btn.remove());
  for (const shortcut of getCustomApps()) {
    if (!shortcut || !shortcut.enabled) continue;
    const btn = document.createElement("button");
    btn.type = "button";
    btn.className = "app-btn app-btn-custom";
    btn.dataset.app = String(shortcut.app);
    btn.title = String(shortcut.name);
    const img = document.createElement("img");
    img.className = "favicon app-btn-icon";
    img.alt = "";
    img.draggable = false;
    btn.appendChild(img);
    apps.appendChild(btn);
    applyAppIcon(img, String(shortcut.app));
  }
  // The overflow button stays last.
  apps.appendChild($("apps-more"));
  barFeatures.fitLauncher();
}

// Applies a change to one stored shortcut, re-reading the list at the moment of
// the action; a shortcut that has gone leaves the list as it is.
function updateShortcut(id, change) {
  const list = getCustomApps();
  const entry = list.find((s) => s && String(s.id) === id);
  if (entry) change(entry);
  writeList(KEY_CUSTOM_APPS, list);
  renderApps();
}

function shortcutIcon() {
  const img = document.createElement("img");
  img.className = "shortcut-icon";
  img.alt = "";
  img.draggable = false;
  return img;
}

/** An editable field of a custom shortcut row: a blank value keeps what was stored. */
function shortcutField(id, value, placeholderKey, assign) {
  const input = document.createElement("input");
  input.type = "text";
  input.className = "shortcut-input";
  input.value = String(value);
  input.placeholder = t(placeholderKey, lang);
  input.addEventListener("change", () => {
    const typed = input.value.trim();
    updateShortcut(id, (entry) => {
      if (typed) assign(entry, typed);
    });
  });
  return input;
}

function renderShortcutList() {
  const list = $("shortcut-list");
  list.textContent = "";
  for (const base of BASE_SHORTCUTS) {
    const program = baseProgram.get(base.app);
    if (program === null) continue;
    const item = document.createElement("div");
    item.className = "shortcut-item base";
    item.dataset.app = base.app;
    const img = shortcutIcon();
    const name = document.createElement("span");
    name.className = "shortcut-name";
    name.textContent = t(base.key, lang);
    const app = document.createElement("code");
    app.className = "shortcut-app";
    app.textContent = program || "";
    const badge = document.createElement("span");
    badge.className = "shortcut-badge";
    badge.textContent = t("sh.default", lang);
    item.append(img, name, app, badge);
    list.appendChild(item);
    applyAppIcon(img, base.app);
  }
  for (const shortcut of getCustomApps()) {
    if (!shortcut) continue;
    const id = String(shortcut.id);
    const item = document.createElement("div");
    item.className = "shortcut-item";
    const img = shortcutIcon();

    const nameInput = shortcutField(id, shortcut.name, "sh.name", (entry, value) => (entry.name = value));
    const appInput = shortcutField(id, shortcut.app, "sh.app", (entry, value) => (entry.app = value));
    // The row's icon follows its program as the bar button does.
    appInput.addEventListener("change", () => {
      const typed = appInput.value.trim();
      if (typed) applyAppIcon(img, typed);
    });

    const toggle = document.createElement("label");
    toggle.className = "switch";
    const box = document.createElement("input");
    box.type = "checkbox";
    box.checked = Boolean(shortcut.enabled);
    box.addEventListener("change", () => {
      updateShortcut(id, (entry) => {
        entry.enabled = box.checked;
      });
    });
    const slider = document.createElement("span");
    slider.className = "switch-slider";
    toggle.append(box, slider);

    const del = document.createElement("button");
    del.type = "button";
    del.className = "engine-del";
    del.textContent = t("sh.delete", lang);
    del.addEventListener("click", () => {
      writeList(KEY_CUSTOM_APPS, getCustomApps().filter((s) => !(s && String(s.id) === id)));
      renderShortcutList();
      renderApps();
    });

    item.append(img, nameInput, appInput, toggle, del);
    list.appendChild(item);
    applyAppIcon(img, String(shortcut.app));
  }
  barFeatures.markTextDirection();
}

// The program field's own message, beside it; "" clears it.
function shortcutAppMessage(msg) {
  const line = $("shortcut-app-msg");
  line.textContent = msg;
  // Read as a refusal, as the other fields' messages are.
  line.className = msg ? "field-msg ko" : "field-msg";
  $("shortcut-app").setAttribute("aria-invalid", msg ? "true" : "false");
}

// Only the latest press of "add" stores: a slow answer for an earlier text stores nothing.
const shortcutRound = latestAnswer();

// A typed program is stored as the installed application it names; a name no installed
// application answers to is refused beside the field and stores nothing.
async function addShortcut() {
  const nameInput = $("shortcut-name");
  const appInput = $("shortcut-app");
  const name = nameInput.value.trim();
  const typed = appInput.value.trim();
  const latest = shortcutRound();
  shortcutAppMessage("");
  if (!name) {
    showFieldMsg(nameInput, t("msg.nameRequired", lang), false);
    return;
  }
  if (!typed) {
    shortcutAppMessage(t("msg.shortcutInvalid", lang));
    return;
  }
  let app = null;
  try {
    app = await barFeatures.resolveShortcutApp(typed);
  } catch (_) {
    app = null;
  }
  if (!latest()) return;
  if (!app || !SHORTCUT_APP_PATTERN.test(app)) {
    shortcutAppMessage(t("msg.shortcutUnknown", lang));
    appInput.focus();
    return;
  }
  const list = getCustomApps();
  list.push({ id: String(Date.now()), name, app, enabled: true });
  writeList(KEY_CUSTOM_APPS, list);
  nameInput.value = "";
  appInput.value = "";
  renderShortcutList();
  renderApps();
  showFieldMsg($("add-shortcut-btn"), t("msg.shortcutAdded", lang), true);
}

function bindShortcutForm() {
  $("add-shortcut-btn").addEventListener("click", addShortcut);
  $("shortcut-name").addEventListener("keydown", (e) => {
    if (isActingEnter(e)) $("shortcut-app").focus();
  });
  $("shortcut-app").addEventListener("keydown", (e) => {
    if (isActingEnter(e)) addShortcut();
  });
}

// ---- Status widgets --------------------------------------------------------

// Math.round already sends halves towards plus infinity (12.5 → 13, −2.5 → −2).
function percentText(value) {
  return Math.round(value) + "%";
}

// "CPU n% · RAM m%". When the host has no memory figures (ramTotal 0) the
// memory share is undefined, so it reads "--" like a failed refresh.
function statsText(stats) {
  const cpu = Number(stats.cpuUsage) || 0;
  const used = Number(stats.ramUsed);
  const total = Number(stats.ramTotal);
  const ram = total > 0 && Number.isFinite(used) ? percentText((100 * used) / total) : "--";
  return "CPU " + percentText(cpu) + " · RAM " + ram;
}

// Only the latest refresh writes the widget: an answer held up behind a newer one would show
// older figures until the next refresh.
const statsRound = latestAnswer();

async function refreshStats() {
  const latest = statsRound();
  let text;
  try {
    text = statsText(await invoke("get_system_stats"));
  } catch (_) {
    text = "CPU -- · RAM --";
  }
  if (!latest()) return;
  $("cpu-stats").textContent = text;
  barFeatures.launcherTextChanged();
}

function refreshWeatherVisibility() {
  $("weather").style.display = weatherEnabled ? "" : "none";
  barFeatures.fitLauncher();
}

function nonEmptyText(value) {
  return typeof value === "string" && value !== "";
}

// The icon the page starts with, before anything is known.
const NEUTRAL_WEATHER_ICON = "⛅";
const weatherRound = latestAnswer();

async function refreshWeather() {
  await loadWeather();
  barFeatures.launcherTextChanged();
}

// Only the latest refresh writes the widget: an answer for the city before a change
// arriving late must not cover the new city's.
async function loadWeather() {
  if (!weatherEnabled) return;
  const city = readCity();
  const latest = weatherRound();
  try {
    const report = await invoke("get_weather", { city });
    if (!latest()) return;
    if (report && nonEmptyText(report.icon) && nonEmptyText(report.temp)) {
      weatherUnavailableFor = "";
      $("weather").classList.remove("unavailable");
      $("weather-icon").textContent = report.icon;
      $("weather-temp").textContent = report.temp + "°";
      $("weather").title = (nonEmptyText(report.city) ? report.city : city) + " — " + (nonEmptyText(report.condition) ? report.condition : "");
      return;
    }
  } catch (_) {
    // Not shown: the host already asked its second source.
  }
  if (!latest()) return;
  // Nothing is known of this city's weather: no icon or title of another city stays, and the
  // widget says so in words.
  weatherUnavailableFor = city;
  markWeatherUnavailable();
}

// The city whose weather could not be had, "" once a report is shown.
let weatherUnavailableFor = "";

function markWeatherUnavailable() {
  const box = $("weather");
  box.classList.toggle("unavailable", weatherUnavailableFor !== "");
  if (!weatherUnavailableFor) return;
  const words = t("weather.unavailable", lang);
  $("weather-icon").textContent = NEUTRAL_WEATHER_ICON;
  $("weather-temp").textContent = words;
  box.title = weatherUnavailableFor + " — " + words;
  barFeatures.launcherTextChanged();
}

// ---- Bar dragging and position saving --------------------------------------

// The place of a bar of `width` × `height` nearest (x, y) that lies wholly on the monitor's
// `area` ({x, y, width, height, snap}), pulled to an edge within the snap distance of it. A
// monitor smaller than the bar keeps the bar at its top-left corner.
function placeOnMonitor(x, y, width, height, area) {
  const axis = (v, low, size, extent) => {
    const high = Math.max(low, low + extent - size);
    const kept = Math.min(high, Math.max(low, v));
    if (Math.abs(kept - low) <= area.snap) return low;
    if (Math.abs(high - kept) <= area.snap) return high;
    return kept;
  };
  return { x: axis(x, area.x, width, area.width), y: axis(y, area.y, height, area.height) };
}

// The area of the bar's monitor ("bar_area"), or null when the host cannot tell: the bar then
// moves as the pointer does.
async function readBarArea() {
  try {
    const area = await invoke("bar_area");
    const fields = ["x", "y", "width", "height", "snap"];
    return area && fields.every((k) => Number.isFinite(area[k])) ? area : null;
  } catch (_) {
    return null;
  }
}

// Moves the window with the pointer while the grip is held, then reports the
// final place to the host. The bar stays wholly on the monitor it started on, and snaps to an
// edge within the snap distance, while it moves and where it is left. A release that comes while the start position is
// still being read cancels that start: each press gets a number, and a start
// goes ahead only if its press is the latest one and is still held.
function setupDrag() {
  const grip = document.querySelector(".drag-handle");
  const win = window.hostBridge.currentWindow ? currentWindow() : null;
  if (!grip || !win) return;

  let drag = null;
  let pressNumber = 0;
  let pressed = false;

  grip.addEventListener("pointerdown", async (e) => {
    if (e.button !== 0) return;
    e.preventDefault();
    const press = ++pressNumber;
    pressed = true;
    try {
      let start = await readLogicalPosition(win);
      // The results panel goes first: the window drags at the bar's own size, and its place is the
      // bar's, not the grown window's corner. The pressed spot then lies elsewhere in the window.
      const grownAt = barFeatures.windowGrownForResults() ? start : null;
      if (grownAt) {
        const barPlace = barFeatures.barPlaceUnderResults();
        await barFeatures.closeResults();
        start = barPlace || (await readLogicalPosition(win));
      }
      const area = await readBarArea();
      if (!pressed || press !== pressNumber) return;
      const shift = grownAt ? { x: start.x - grownAt.x, y: start.y - grownAt.y } : { x: 0, y: 0 };
      drag = {
        winX: start.x, winY: start.y, screenX: e.screenX, screenY: e.screenY,
        clientX: e.clientX - shift.x, clientY: e.clientY - shift.y, area, last: null,
        // Where the window was asked to be, and where it was before that ask.
        asked: { x: start.x, y: start.y }, before: null,
      };
      grip.setPointerCapture(e.pointerId);
    } catch (_) {
      drag = null;
    }
  });

  grip.addEventListener("pointermove", (e) => {
    if (!drag) return;
    // After each move of the window, WebKitGTK sends a pointer event of its own
    // with the pointer at the same spot of the grip but its screen position
    // worked out from where the window was before; taken as travel, it pulls
    // the window back and the bar ends short of the pointer. A pointer at its
    // pressed spot of the window has not moved relative to it, so the window
    // is already where it belongs.
    if (e.clientX === drag.clientX && e.clientY === drag.clientY) return;
    // Held at an edge, the window is no longer under the pointer's pressed spot, and that event
    // of WebKitGTK's comes with the pointer where it is in the window moved but its screen
    // position reckoned from the window's former place: the two together name that former place.
    const origin = { x: e.screenX - e.clientX, y: e.screenY - e.clientY };
    const at = (p) => p && Math.abs(origin.x - p.x) < 1 && Math.abs(origin.y - p.y) < 1;
    if (at(drag.before) && !at(drag.asked)) return;
    let x = drag.winX + (e.screenX - drag.screenX);
    let y = drag.winY + (e.screenY - drag.screenY);
    if (drag.area) ({ x, y } = placeOnMonitor(x, y, window.innerWidth, window.innerHeight, drag.area));
    drag.last = { x, y };
    if (x === drag.asked.x && y === drag.asked.y) return;
    drag.before = drag.asked;
    drag.asked = { x, y };
    Promise.resolve()
      .then(() => win.setLogicalPosition(x, y))
      .catch(ignore);
  });

  const endDrag = async () => {
    pressed = false;
    if (!drag) return;
    const { area, last } = drag;
    drag = null;
    try {
      let end = await readLogicalPosition(win);
      if (area) {
        // The place the last move asked for: the window manager may not have got there yet.
        end = placeOnMonitor(last ? last.x : end.x, last ? last.y : end.y, window.innerWidth, window.innerHeight, area);
        await win.setLogicalPosition(end.x, end.y);
      }
      await invoke("set_bar_position", { x: end.x, y: end.y });
    } catch (_) {
      // The bar stays where the last move put it.
    }
  };
  grip.addEventListener("pointerup", endDrag);
  grip.addEventListener("pointercancel", endDrag);

  // Before the capture is set, a release over another element does not reach
  // the grip; note it here so that the pending start is dropped.
  const noteRelease = () => {
    if (!drag) pressed = false;
  };
  document.addEventListener("pointerup", noteRelease, true);
  document.addEventListener("pointercancel", noteRelease, true);
}

// Outer position of the window in logical pixels (physical ÷ scale factor, unrounded).
async function readLogicalPosition(win) {
  const [pos, scale] = await Promise.all([win.getOuterPosition(), win.getScaleFactor()]);
  return { x: pos.x / scale, y: pos.y / scale };
}

// Notes where the bar is before a panel takes over the window, and closes the results panel,
// so that none of its answers reshapes the new panel's window; never fails.
async function saveBarPos() {
  // With the results panel open the window is grown; the bar's own place is the one to keep.
  const underResults = barFeatures.barPlaceUnderResults();
  await barFeatures.closeResults({ windowTaken: true });
  try {
    savedBarPos = underResults || (await readLogicalPosition(currentWindow()));
  } catch (_) {
    // The previous position, if any, stays.
  }
}

// ---- Settings panel --------------------------------------------------------

// The maker's public web address: legal pages and home page.
const MAKER_SITE = "https://zibrel.com";
const LEGAL_LINKS = {
  "legal-tos": MAKER_SITE + "/conditions-utilisation",
  "legal-privacy": MAKER_SITE + "/confidentialite",
  "legal-site": MAKER_SITE,
};

// Unlike the picker, the panel shows itself before asking for its window size
// and waits for both of its host calls.
async function openModal() {
  barFeatures.closeAppsMenu();
  $("site-picker-modal").classList.add("hidden");
  await saveBarPos();
  $("settings-modal").classList.remove("hidden");
  document.querySelector(".bar").classList.add("hidden-by-modal");
  markWindowColour();
  try {
    await invoke("set_ui_mode", { mode: "settings" });
  } catch (_) {
    // The panel stays in a window of the wrong size.
  }
}

async function closeModal() {
  const wasShowing = isShowing("settings-modal");
  $("settings-modal").classList.add("hidden");
  if (isShowing("site-picker-modal")) return;
  if (wasShowing) barFeatures.panelClosing();
  document.querySelector(".bar").classList.remove("hidden-by-modal");
  markWindowColour();
  barFeatures.fitLauncher();
  if (!savedBarPos) return;
  try {
    await invoke("restore_bar", { x: savedBarPos.x, y: savedBarPos.y });
  } catch (_) {
    // The bar stays in a window of the wrong size.
  }
}

// Escape closes the settings panel when it shows, else the picker.
function onEscape(e) {
  if (e.key !== "Escape") return;
  if (barFeatures.escapeFirst()) return;
  if (isShowing("settings-modal")) closeModal();
  else if (isShowing("site-picker-modal")) closeSitePicker();
}

function setTheme(name) {
  theme = name;
  writeSetting(KEY_THEME, theme);
  applyTheme();
}

function bindSettingsHandlers() {
  $("settings-btn").addEventListener("click", openModal);
  $("modal-close").addEventListener("click", closeModal);
  document.addEventListener("keydown", onEscape);

  $("theme-dark").addEventListener("click", () => setTheme("dark"));
  $("theme-light").addEventListener("click", () => setTheme("light"));

  // A stored value the list does not offer (such as "15") leaves no option selected.
  const select = $("transparency-select");
  select.value = transparency;
  select.addEventListener("change", () => {
    transparency = select.value;
    writeSetting(KEY_TRANSPARENCY, transparency);
    applyTransparency();
  });

  document.querySelectorAll(".lang-card").forEach((card) => {
    card.addEventListener("click", () => {
      lang = card.dataset.lang;
      writeSetting(KEY_LANG, lang);
      applyLanguageUI();
    });
  });

  const city = $("weather-city");
  city.value = readCity();
  city.addEventListener("change", () => {
    writeSetting(KEY_CITY, city.value.trim());
    refreshWeather();
  });

  const weatherBox = $("weather-enable");
  weatherBox.checked = weatherEnabled;
  weatherBox.addEventListener("change", () => {
    weatherEnabled = weatherBox.checked;
    writeSetting(KEY_WEATHER_ENABLED, weatherEnabled ? "on" : "off");
    refreshWeatherVisibility();
    refreshWeather();
  });

  const autostartBox = $("autostart-enable");
  autostartBox.checked = autostart;
  autostartBox.addEventListener("change", () => {
    autostart = autostartBox.checked;
    writeSetting(KEY_AUTOSTART, autostart ? "on" : "off");
    invoke("set_autostart", { enabled: autostart }).catch(ignore);
  });
}

function bindLegalLinks() {
  for (const [id, url] of Object.entries(LEGAL_LINKS)) {
    $(id).addEventListener("click", (e) => {
      e.preventDefault();
      invoke("open_url", { url }).catch(ignore);
    });
  }
}

function bindHandlers() {
  bindSearchHandlers();
  bindPickerHandlers();
  bindSettingsHandlers();
  bindEngineForm();
  bindShortcutForm();
  selectSite(currentSite);
}

// Fills the version line, about texts, year and legal links. Waits for "get_config".
async function setupAbout() {
  try {
    const config = await invoke("get_config");
    // Once it holds the version it is no catalogue text: a change of language leaves it.
    $("modal-version").removeAttribute("data-i18n");
    $("modal-version").textContent = "v" + config.version + " — " + config.product;
    // The version line is no catalogue text: it reads in the direction of its own letters.
    $("modal-version").setAttribute("dir", "auto");
  } catch (_) {
    // The subtitle keeps its catalogue text.
  }
  $("about-text").textContent = t("about.text", lang);
  $("footnote").textContent = t("footer.rights", lang);
  $("legal-year").textContent = String(new Date().getFullYear());
  bindLegalLinks();
}

// ---- Start-up --------------------------------------------------------------

const STATS_INTERVAL_MS = 5000;
const WEATHER_INTERVAL_MS = 900000;

// Settles with DOMContentLoaded, which comes after the feature modules have run; the parser's
// end alone ("interactive") comes before them. Listened for as this script runs, while the
// page is still being parsed.
const pageParsed = new Promise((resolve) => {
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", () => resolve(), { once: true });
  else resolve();
});

async function startUp() {
  // The host tells which system it runs on: texts that name the system follow it.
  i18nUsePlatform(window.hostBridge.platform);
  applyTheme();
  applyTransparency();
  window.addEventListener("zb-compositing", (e) => setCompositing(e.detail && e.detail.composited));
  invoke("get_compositing").then((answer) => setCompositing(answer && answer.composited), ignore);
  applyLanguageUI();
  bindAppButtons();
  bindHandlers();
  renderApps();
  resolveBasePrograms();
  setupDrag();
  await setupAbout();
  bindWindowButtons();
  // The bar geometry is asked for only once the about section has its answer.
  try {
    await invoke("set_ui_mode", { mode: "bar" });
  } catch (_) {
    // The window keeps whatever geometry it has.
  }
  refreshWeatherVisibility();
  invoke("set_autostart", { enabled: autostart }).catch(ignore);
  // The answers above can come in before the feature modules have run.
  await pageParsed;
  for (const step of barFeatures.startUp) step();
  refreshStats();
  refreshWeather();
  setInterval(refreshStats, STATS_INTERVAL_MS);
  setInterval(refreshWeather, WEATHER_INTERVAL_MS);
}

startUp();
