// Zibrel Toolbar — the global shortcut. The host holds the combination for the whole desktop and, on each press,
// brings the bar forward and fires "zb-global-shortcut" at this window; the page
// then puts the cursor in the search box, or gives the keyboard back when the
// box already had it. The settings row records a new combination by pressing it.
import { features, $, invoke, ignore, latestAnswer, text, readSetting, writeSetting, isShowing, bridged } from "./page.js";
import { textDirection } from "./direction.js";

const KEY_GLOBAL_SHORTCUT = "zb-global-shortcut";
// Ctrl+Alt+Z: no default binding of GNOME, KDE Plasma or Xfce uses it, nor does
// any usual input-method switch (those sit on Space, Shift and Super).
const DEFAULT_GLOBAL_SHORTCUT = "Ctrl+Alt+Z";

// Catalogue key of the panel's line for each state the host answers.
const HOTKEY_STATE_TEXTS = {
  taken: "hotkey.taken",
  unavailable: "hotkey.unavailable",
  invalid: "hotkey.invalid",
};

// Keys that only modify: pressing them alone records nothing yet.
const HOTKEY_MODIFIER_KEYS = new Set(["Control", "Alt", "AltGraph", "Shift", "Meta", "OS", "Super", "Hyper", "CapsLock", "NumLock", "ScrollLock"]);

// Layout-independent names of the keys the host knows by name (KeyboardEvent.code).
const HOTKEY_CODE_NAMES = {
  Space: "Space", Tab: "Tab", Enter: "Enter", NumpadEnter: "Enter", Backspace: "Backspace",
  Insert: "Insert", Delete: "Delete", Home: "Home", End: "End", PageUp: "PageUp", PageDown: "PageDown",
  ArrowUp: "Up", ArrowDown: "Down", ArrowLeft: "Left", ArrowRight: "Right", Pause: "Pause",
  PrintScreen: "Print", Minus: "Minus", Equal: "Equal", Comma: "Comma", Period: "Period",
  Slash: "Slash", Semicolon: "Semicolon", Quote: "Quote", Backquote: "Backquote",
  Backslash: "Backslash", BracketLeft: "BracketLeft", BracketRight: "BracketRight",
};

let globalShortcut = readSetting(KEY_GLOBAL_SHORTCUT, DEFAULT_GLOBAL_SHORTCUT);
let hotkeyRecording = false;
const hotkeyRound = latestAnswer();

// The combination as the host reads it, from a key press; "" for a lone modifier.
export function acceleratorFromEvent(e) {
  if (HOTKEY_MODIFIER_KEYS.has(e.key)) return "";
  let key = "";
  // Letters and digits by what the layout types, so the text names the key the user sees.
  if (typeof e.key === "string" && /^[a-z0-9]$/i.test(e.key)) key = e.key.toUpperCase();
  else if (/^F([1-9]|1[0-9]|2[0-4])$/.test(e.key)) key = e.key;
  else if (typeof e.code === "string" && /^Key[A-Z]$/.test(e.code)) key = e.code.slice(3);
  else if (typeof e.code === "string" && /^Digit[0-9]$/.test(e.code)) key = e.code.slice(5);
  else if (Object.prototype.hasOwnProperty.call(HOTKEY_CODE_NAMES, e.code)) key = HOTKEY_CODE_NAMES[e.code];
  else key = String(e.key || e.code || "");
  const parts = [];
  if (e.ctrlKey) parts.push("Ctrl");
  if (e.altKey) parts.push("Alt");
  if (e.shiftKey) parts.push("Shift");
  if (e.metaKey) parts.push("Super");
  parts.push(key);
  return parts.join("+");
}

// One marked line: the catalogue key stays on the element, so a change of
// language rewrites it with the rest of the page.
function setHotkeyText(el, key) {
  if (key) {
    el.setAttribute("data-i18n", key);
    // A line written after the page's last direction pass reads in its language's direction.
    el.setAttribute("dir", textDirection());
    el.textContent = text(key);
  } else {
    el.removeAttribute("data-i18n");
    el.textContent = "";
  }
}

// `reserved`: refused because desktops or programs own the combination, which the line says.
function showHotkeyState(state, reserved = false) {
  const status = $("hotkey-status");
  let key = Object.prototype.hasOwnProperty.call(HOTKEY_STATE_TEXTS, state) ? HOTKEY_STATE_TEXTS[state] : "";
  if (state === "invalid" && reserved) key = "hotkey.reserved";
  setHotkeyText(status, key);
  status.className = key ? "hint hotkey-status ko" : "hint hotkey-status";
  status.dataset.state = typeof state === "string" ? state : "";
}

// Where the session binds no keys for programs, the line the person can bind the key with
// themselves: their compositor's configuration line (sway, Hyprland) or the bare command.
function showManualBinding(answer) {
  const box = $("hotkey-manual");
  const line = answer && typeof answer.bindLine === "string" ? answer.bindLine : "";
  const compositor = answer && typeof answer.compositor === "string" ? answer.compositor : "";
  if (!line || !answer || answer.state !== "unavailable") {
    box.hidden = true;
    return;
  }
  setHotkeyText($("hotkey-manual-text"), compositor === "other" ? "hotkey.manualCommand" : "hotkey.manualConfig");
  $("hotkey-manual-line").textContent = line;
  box.dataset.compositor = compositor;
  setHotkeyText($("hotkey-manual-copy"), "hotkey.copy");
  box.hidden = false;
}

async function copyManualBinding() {
  const line = $("hotkey-manual-line").textContent;
  if (!line) return;
  try {
    await invoke("copy_text", { text: line });
    setHotkeyText($("hotkey-manual-copy"), "hotkey.copied");
  } catch (_) {
    // The line stays on screen to be selected and copied by hand.
  }
}

function renderHotkey() {
  $("hotkey-current").textContent = globalShortcut;
}

// Asks the host for `text`. Only a combination the host now holds is shown, and
// stored when the user chose it (`chosen`); any other answer leaves the current
// one in place and says why.
async function applyGlobalShortcut(text, chosen) {
  const latest = hotkeyRound();
  let answer = null;
  try {
    answer = await invoke("set_global_shortcut", { accelerator: text });
  } catch (_) {
    answer = null;
  }
  if (!latest()) return;
  const state = answer && typeof answer.state === "string" ? answer.state : "unavailable";
  if (state === "bound" && typeof answer.accelerator === "string") {
    globalShortcut = answer.accelerator;
    if (chosen) writeSetting(KEY_GLOBAL_SHORTCUT, globalShortcut);
    renderHotkey();
  }
  showHotkeyState(state, answer && answer.reserved === true);
  showManualBinding(answer);
}

function setHotkeyRecording(on) {
  hotkeyRecording = on;
  const btn = $("hotkey-record");
  btn.classList.toggle("recording", on);
  btn.setAttribute("aria-pressed", on ? "true" : "false");
  setHotkeyText(btn, on ? "hotkey.recording" : "hotkey.record");
}

function onHotkeyRecordKey(e) {
  if (!hotkeyRecording) return;
  // Tab (or Shift+Tab) alone leaves the recorder for the next control, as everywhere else.
  if (e.key === "Tab" && !e.ctrlKey && !e.altKey && !e.metaKey) {
    setHotkeyRecording(false);
    return;
  }
  // Every other key goes to the recording, none to the page (Escape would close the panel).
  e.preventDefault();
  e.stopPropagation();
  if (e.repeat) return;
  if (e.key === "Escape" && !e.ctrlKey && !e.altKey && !e.shiftKey && !e.metaKey) {
    setHotkeyRecording(false);
    return;
  }
  const text = acceleratorFromEvent(e);
  if (!text) return;
  setHotkeyRecording(false);
  applyGlobalShortcut(text, true);
}

// A press of the shortcut: the host has brought the window forward already.
function onGlobalShortcut(e) {
  // A panel keeps the window; the search box is not on screen then.
  if (isShowing("settings-modal") || isShowing("site-picker-modal")) return;
  const input = $("search-input");
  const wasActive = Boolean(e && e.detail && e.detail.wasActive);
  if (wasActive && document.activeElement === input) {
    input.blur();
    invoke("return_focus").catch(ignore);
    return;
  }
  input.focus();
  input.select();
}

function bindGlobalShortcut() {
  renderHotkey();
  const record = $("hotkey-record");
  record.addEventListener("click", () => setHotkeyRecording(!hotkeyRecording));
  record.addEventListener("keydown", onHotkeyRecordKey);
  record.addEventListener("blur", () => {
    if (hotkeyRecording) setHotkeyRecording(false);
  });
  $("hotkey-reset").addEventListener("click", () => {
    setHotkeyRecording(false);
    applyGlobalShortcut(DEFAULT_GLOBAL_SHORTCUT, true);
  });
  $("hotkey-manual-copy").addEventListener("click", copyManualBinding);
  window.addEventListener("zb-global-shortcut", onGlobalShortcut);
}

// Nothing is bound on a page without the host's bridge.
if (bridged) {
  bindGlobalShortcut();
  // The stored combination is asked for at the end of the bar's start-up.
  features.startUp.push(() => applyGlobalShortcut(globalShortcut, false));
}
