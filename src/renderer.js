// Zibrel Toolbar — bar page script. Classic script sharing the page's global
// scope with i18n.js (t, applyLang), which is loaded before it.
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

function ignore() {}

function $(id) {
  return document.getElementById(id);
}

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
let lang = readSetting(KEY_LANG, "fr");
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
  });
}

function applyTheme() {
  document.documentElement.setAttribute("data-theme", theme);
  markLanguageGrid();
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

function applyTransparency() {
  document.documentElement.style.setProperty("--bar-opacity", String(barOpacity(transparency)));
}

function applyLanguageUI() {
  applyLang(lang);
  $("about-text").textContent = t("about.text", lang);
  $("footnote").textContent = t("footer.rights", lang);
  buildSiteMenu();
  renderShortcutList();
  renderEngineList();
  markLanguageGrid();
  if (!$("search-history").classList.contains("hidden")) renderHistory();
}

// ---- Feedback: toast and status line ---------------------------------------

const TOAST_MS = 3500;
const STATUS_MS = 6000;
let toastTimer = null;

function showToast(msg, ok) {
  const toast = $("toast");
  toast.textContent = msg;
  toast.className = ok ? "toast ok" : "toast ko";
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => {
    toast.className = "toast hidden";
  }, TOAST_MS);
}

// Earlier timers are deliberately left running: each one clears whatever the
// line shows when it fires.
function showMsg(msg, ok) {
  const line = $("status-msg");
  line.textContent = msg;
  line.className = ok ? "status-msg ok" : "status-msg ko";
  setTimeout(() => {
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
  const btn = $("always-top-btn");
  btn.classList.toggle("active", alwaysTop);
  btn.title = alwaysTop ? "Toujours au premier plan" : "En arrière-plan";
}

function bindWindowButtons() {
  $("always-top-btn").addEventListener("click", toggleAlwaysTop);
  // A failed minimise is left unhandled on purpose: there is nothing to show.
  $("minimize-btn").addEventListener("click", () => invoke("minimize_window"));
}

// ---- Site catalogue and search ---------------------------------------------

function buildSiteMenu() {}
function renderEngineList() {}

// ---- Search history and voice input ----------------------------------------

function renderHistory() {}

// ---- Launcher buttons and custom shortcuts ---------------------------------

function bindAppButtons() {}
function renderApps() {}
function renderShortcutList() {}

// ---- Status widgets --------------------------------------------------------

function refreshStats() {}
function refreshWeather() {}
function refreshWeatherVisibility() {}

// ---- Bar dragging and position saving --------------------------------------

function setupDrag() {}

// ---- Settings panel --------------------------------------------------------

function bindHandlers() {}

// Fills the version line, about texts, year and legal links. Waits for "get_config".
async function setupAbout() {
  try {
    const config = await invoke("get_config");
    $("modal-version").textContent = "v" + config.version + " — " + config.product;
  } catch (_) {
    // The subtitle keeps its catalogue text.
  }
  $("about-text").textContent = t("about.text", lang);
  $("footnote").textContent = t("footer.rights", lang);
  $("legal-year").textContent = String(new Date().getFullYear());
}

// ---- Start-up --------------------------------------------------------------

const STATS_INTERVAL_MS = 5000;
const WEATHER_INTERVAL_MS = 900000;

async function startUp() {
  applyTheme();
  applyTransparency();
  applyLanguageUI();
  bindAppButtons();
  bindHandlers();
  renderApps();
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
  refreshStats();
  refreshWeather();
  setInterval(refreshStats, STATS_INTERVAL_MS);
  setInterval(refreshWeather, WEATHER_INTERVAL_MS);
}

startUp();
