// Zibrel Toolbar — answers in the results panel. The host calculates what the box holds when
// it is a calculation or a unit conversion ("calculate") and the answer is the panel's first
// row; Enter or a click copies it to the clipboard ("copy_text"). The session's actions (lock,
// log out, suspend, restart, shut down) that the host finds offered ("session_actions") are
// rows when their name in the person's language or in English answers the text (ranked by the
// host, "rank_names", as every kind's names are); the three
// that end the session ask in the panel before "session_action" is sent. A switch in the
// settings panel turns each kind off. Other programs' windows whose title or program contains
// the text are "switch to" rows ("search_windows", "activate_window"); recently used files whose
// name contains it, or for "/" and "~/" the typed folder's entries, open with the desktop's
// application ("search_files", "open_file"); Shift+Enter on a file's row, or the folder button
// at its end, shows the file in its folder instead ("show_in_folder").
import {
  $, invoke, latestAnswer, readSwitch, writeSetting, showToast, errorText, text, features, svgIcon, bridged, isActingEnter
} from "./page.js";
import {
  resultsText, isResultsOpen, addResultRows, renderResults, settleResults, settleResultsWithNewFirst, highlightResultRow
} from "./results.js";
import { appRowIcon } from "./installed_apps.js";

const KEY_CALC = "zb-answers-calc";
const KEY_SESSION = "zb-answers-session";
// The English names, matched in every language beside the person's own.
const SESSION_NAMES_EN = {
  lock: ["lock the screen", "lock screen"],
  logout: ["log out", "logout", "sign out"],
  suspend: ["suspend", "sleep"],
  restart: ["restart", "reboot"],
  shutdown: ["shut down", "shutdown", "power off"],
};
const SESSION_ENDING = ["logout", "restart", "shutdown"];
// Fewer letters than this match too many words ("re", "lo").
const SESSION_MIN_LETTERS = 3;

/**
 * One kind of answer the host gives for the box's text: only the last request counts, and only
 * while the box still holds its text. `accept(answer)` gives what is kept, or null for nothing;
 * `settle` draws the panel once the answer is in (the panel holds still until every kind has
 * answered the new text).
 */
function hostAnswers(command, argsOf, accept, settle = settleResults) {
  const round = latestAnswer();
  let answer = null;
  let pendingFor = null;
  return {
    /** What was answered for this text, or null. */
    for: (typed) => (answer && answer.text === typed ? answer.value : null),
    pending: (typed) => Boolean(typed) && pendingFor === typed,
    ask(enabled, e) {
      // An input method's pre-edit text is no text yet.
      if (e && e.isComposing) return;
      const typed = resultsText();
      const latest = round();
      if (answer && answer.text !== typed) answer = null;
      pendingFor = null;
      if (!enabled || !typed) return;
      pendingFor = typed;
      const current = () => latest() && resultsText() === typed;
      invoke(command, argsOf(typed))
        .then((value) => {
          if (!latest()) return;
          pendingFor = null;
          if (!current()) return;
          const kept = accept(value);
          answer = kept ? { text: typed, value: kept } : null;
          if (isResultsOpen()) settle();
        })
        .catch(() => {
          // Refused (too long, too large) or unavailable: no row, as for any other text.
          if (!latest()) return;
          pendingFor = null;
          answer = null;
          if (isResultsOpen()) settle();
        });
    },
    drop() {
      round();
      answer = null;
      pendingFor = null;
    },
  };
}

let calcEnabled = readSwitch(KEY_CALC);
const calculations = hostAnswers("calculate", (typed) => ({ text: typed }),
  (answer) => (answer && typeof answer.result === "string" && answer.result ? answer.result : null),
  settleResultsWithNewFirst);

/** The answer to show for this text, or null. */
export function calculationFor(typed) {
  return calcEnabled ? calculations.for(typed) : null;
}

function copyAnswer(result) {
  if (features.closeResults) features.closeResults();
  invoke("copy_text", { text: result })
    .then(() => showToast(text("answers.copied"), true))
    .catch((err) => showToast(errorText(err), false));
}

function calcIcon() {
  const mark = document.createElement("span");
  mark.className = "result-icon result-calc-mark";
  mark.setAttribute("aria-hidden", "true");
  mark.textContent = "=";
  return mark;
}

function calculationRows(typed, add) {
  const result = calculationFor(typed);
  if (!result) return;
  const value = document.createElement("span");
  value.className = "result-calc-value";
  value.textContent = result;
  // The answer reads left to right in every language, as the numbers do.
  value.setAttribute("dir", "ltr");
  const hint = document.createElement("span");
  hint.className = "result-hint";
  hint.textContent = text("answers.copy");
  add("result-row result-calc", [calcIcon(), value, hint], () => copyAnswer(result), "calc:" + result);
}

// ---- Open windows ---------------------------------------------------------------

const KEY_WINDOWS = "zb-answers-windows";
let windowsEnabled = readSwitch(KEY_WINDOWS);
const windows = hostAnswers("search_windows", (typed) => ({ query: typed }), (list) =>
  Array.isArray(list) ? list.filter((w) => w && typeof w.id === "string" && typeof w.title === "string") : null);

function activateWindow(w) {
  if (features.closeResults) features.closeResults();
  invoke("activate_window", { id: w.id }).catch((err) => showToast(w.title + " — " + errorText(err), false));
}

function windowRows(typed, add) {
  if (!windowsEnabled) return;
  for (const w of windows.for(typed) || []) {
    const title = document.createElement("span");
    title.textContent = w.title;
    const program = document.createElement("span");
    program.className = "result-hint";
    program.textContent = typeof w.program === "string" ? w.program : "";
    // The window's own icon, or its program's; anything but a PNG data URL gets the generic one.
    add("result-row result-window", [appRowIcon({ icon: typeof w.icon === "string" ? w.icon : "" }), title, program], () => activateWindow(w), "window:" + w.id, null,
      w.rank);
  }
}

// ---- Files ------------------------------------------------------------------------

const KEY_FILES = "zb-answers-files";
let filesEnabled = readSwitch(KEY_FILES);
const files = hostAnswers("search_files", (typed) => ({ query: typed }), (list) =>
  Array.isArray(list) ? list.filter((f) => f && typeof f.path === "string" && typeof f.name === "string") : null);
const FILE_ICONS = {
  file: [["path", { d: "M6 3h8l4 4v14H6z" }], ["path", { d: "M14 3v4h4" }]],
  folder: [["path", { d: "M3 6h7l2 2h9v11H3z" }]],
  // A folder with an arrow going into it.
  showFolder: [["path", { d: "M3 6h7l2 2h9v11H3z" }], ["path", { d: "M9 13.5h6" }], ["path", { d: "M12.5 11l2.5 2.5-2.5 2.5" }]],
};

function isPathText(typed) {
  return typed.startsWith("/") || typed.startsWith("~/");
}

function openFile(f) {
  if (features.closeResults) features.closeResults();
  invoke("open_file", { path: f.path }).catch((err) => showToast(f.name + " — " + errorText(err), false));
}

function showInFolder(f) {
  if (features.closeResults) features.closeResults();
  invoke("show_in_folder", { path: f.path }).catch((err) => showToast(f.name + " — " + errorText(err), false));
}

// The file each row's folder button stands for, so Shift+Enter finds it from the highlighted row.
const folderButtons = new WeakMap();
const FOLDER_KEYS = "Shift+Enter";

function folderButton(f) {
  const button = document.createElement("button");
  button.type = "button";
  button.className = "result-show-folder";
  // Reached from the box by Shift+Enter on the row; Tab stays with the panel's own controls.
  button.tabIndex = -1;
  button.title = text("answers.showInFolder") + " (" + FOLDER_KEYS + ")";
  button.setAttribute("aria-label", text("answers.showInFolder"));
  button.setAttribute("aria-keyshortcuts", FOLDER_KEYS);
  button.append(svgIcon(14, FILE_ICONS.showFolder));
  button.addEventListener("click", (e) => {
    // The row's own action (open) is not this one.
    e.stopPropagation();
    showInFolder(f);
  });
  folderButtons.set(button, f);
  return button;
}

// Runs before the panel's own Enter (window, capture phase): on a file's row Shift+Enter shows
// the file in its folder; anywhere else it does what Enter does.
function onShiftEnter(e) {
  if (e.key !== "Enter" || !e.shiftKey || e.target !== $("search-input") || !isResultsOpen()) return;
  const id = e.target.getAttribute("aria-activedescendant");
  const row = id ? document.getElementById(id) : null;
  const button = row ? row.querySelector(".result-show-folder") : null;
  if (!button || !folderButtons.has(button)) return;
  e.preventDefault();
  e.stopPropagation();
  // A held Enter repeats: one folder, not one window per repeat.
  if (isActingEnter(e)) showInFolder(folderButtons.get(button));
}

// A folder offered for a typed path goes into the box, so the next letters search inside it.
function enterFolder(typed, f) {
  const input = $("search-input");
  const cut = typed.lastIndexOf("/");
  input.value = typed.slice(0, cut + 1) + f.name + "/";
  input.dispatchEvent(new Event("input"));
}

function fileRows(typed, add) {
  if (!filesEnabled) return;
  const pathMode = isPathText(typed);
  for (const f of files.for(typed) || []) {
    const name = document.createElement("span");
    name.textContent = f.name + (f.directory ? "/" : "");
    const where = document.createElement("span");
    where.className = "result-hint";
    where.textContent = f.path.slice(0, f.path.length - f.name.length);
    where.setAttribute("dir", "ltr");
    const act = pathMode && f.directory ? () => enterFolder(typed, f) : () => openFile(f);
    // The type's icon from the desktop's theme, else a drawn page or folder.
    const icon = typeof f.icon === "string" && f.icon.startsWith("data:image/png;base64,")
      ? appRowIcon({ icon: f.icon }) : svgIcon(14, f.directory ? FILE_ICONS.folder : FILE_ICONS.file);
    add("result-row result-file", [icon, name, where, folderButton(f)], act, "file:" + f.path);
  }
}

// ---- Session actions ----------------------------------------------------------

let sessionEnabled = readSwitch(KEY_SESSION);
const sessionRound = latestAnswer();
// The actions the host found offered when the panel last opened.
let sessionOffered = [];
// The ending action waiting for the person's answer, with the text it was asked under: {action,
// text}, or null. Another text drops the question.
let confirming = null;
// A padlock for the lock, the power sign for the others.
const SESSION_ICONS = {
  lock: [["rect", { x: "5", y: "11", width: "14", height: "10", rx: "2" }], ["path", { d: "M8 11V7a4 4 0 0 1 8 0v4" }]],
  power: [["path", { d: "M12 3v9" }], ["path", { d: "M6.3 6.3a8 8 0 1 0 11.4 0" }]],
};

function requestSessionActions() {
  const latest = sessionRound();
  if (!sessionEnabled) return;
  invoke("session_actions")
    .then((list) => {
      if (!latest()) return;
      sessionOffered = Array.isArray(list) ? list.filter((a) => Object.hasOwn(SESSION_NAMES_EN, a)) : [];
      if (isResultsOpen() && sessionOffered.some((a) => sessionRank(a, resultsText()))) renderResults();
    })
    .catch(() => {
      if (latest()) sessionOffered = [];
    });
}

// Every action's names, in the person's language and in English, ranked by the host with the
// other kinds' rows: one line per action, its row key then its names, tab-separated.
function sessionNamesText() {
  return Object.keys(SESSION_NAMES_EN)
    .map((action) => ["session:" + action, text("answers." + action), ...SESSION_NAMES_EN[action]].map((n) => n.replace(/[\t\n]/g, " ")).join("\t"))
    .join("\n");
}

const sessionRanks = hostAnswers("rank_names", (typed) => ({ query: typed, rows: sessionNamesText() }), (list) => {
  if (!Array.isArray(list)) return null;
  const ranks = new Map();
  for (const r of list) if (r && typeof r.key === "string" && r.rank && typeof r.rank === "object") ranks.set(r.key, r.rank);
  return ranks;
});

/** The host's rank of the action for the typed text, or null when it does not answer it. */
export function sessionRank(action, typed) {
  if ([...typed.trim()].length < SESSION_MIN_LETTERS) return null;
  const ranks = sessionRanks.for(typed);
  return (ranks && ranks.get("session:" + action)) || null;
}

function sessionAct(action, confirmed) {
  confirming = null;
  if (features.closeResults) features.closeResults();
  invoke("session_action", { action, confirmed }).catch((err) => showToast(errorText(err), false));
}

function sessionLabel(content) {
  const span = document.createElement("span");
  span.textContent = content;
  return span;
}

function sessionRows(typed, add) {
  if (!sessionEnabled) return;
  for (const action of sessionOffered) {
    const rank = sessionRank(action, typed);
    if (!rank) continue;
    const name = text("answers." + action);
    const icon = () => svgIcon(14, action === "lock" ? SESSION_ICONS.lock : SESSION_ICONS.power);
    if (confirming && confirming.action === action && confirming.text === typed) {
      add("result-row result-session result-confirm", [icon(), sessionLabel(name + " — " + text("answers.confirm"))],
          () => sessionAct(action, true), "session-yes:" + action, null, rank);
      add("result-row result-session result-cancel", [sessionLabel(text("answers.cancel"))], () => {
        confirming = null;
        renderResults();
        highlightResultRow("session:" + action);
      }, "session-no:" + action, null, { ...rank, choiceKey: "" });
      continue;
    }
    const ending = SESSION_ENDING.includes(action);
    add("result-row result-session", [icon(), sessionLabel(name)], () => {
      if (!ending) return sessionAct(action, false);
      // Asked in the panel: the highlight goes to "Cancel", so a second Enter sends nothing.
      confirming = { action, text: typed };
      renderResults();
      highlightResultRow("session-no:" + action);
    }, "session:" + action, null, ending ? { ...rank, choiceKey: "" } : rank);
  }
}

// Nothing is bound on a page without the host's bridge.
if (bridged) {
  addResultRows(calculationRows, { place: "first", pending: (t) => calcEnabled && calculations.pending(t) });
  addResultRows(windowRows, { place: "beside-apps", pending: (t) => windowsEnabled && windows.pending(t) });
  addResultRows(sessionRows, { place: "beside-apps", pending: (t) => sessionEnabled && sessionRanks.pending(t) });
  addResultRows(fileRows, { place: "beside-apps", pending: (t) => filesEnabled && files.pending(t) });
  const input = $("search-input");
  // The same text asked again on focus finds its answer kept; only the last request counts.
  const askAll = (e) => {
    calculations.ask(calcEnabled, e);
    windows.ask(windowsEnabled, e);
    files.ask(filesEnabled, e);
    sessionRanks.ask(sessionEnabled && [...resultsText()].length >= SESSION_MIN_LETTERS, e);
  };
  input.addEventListener("input", askAll);
  input.addEventListener("compositionend", () => askAll());
  input.addEventListener("focus", () => askAll());
  input.addEventListener("focus", requestSessionActions);
  window.addEventListener("keydown", onShiftEnter, true);
  const box = $("calc-enable");
  box.checked = calcEnabled;
  box.addEventListener("change", () => {
    calcEnabled = box.checked;
    writeSetting(KEY_CALC, calcEnabled ? "on" : "off");
    if (!calcEnabled) calculations.drop();
  });
  const sessionBox = $("session-enable");
  sessionBox.checked = sessionEnabled;
  sessionBox.addEventListener("change", () => {
    sessionEnabled = sessionBox.checked;
    writeSetting(KEY_SESSION, sessionEnabled ? "on" : "off");
    if (!sessionEnabled) {
      sessionRound();
      sessionRanks.drop();
      sessionOffered = [];
      confirming = null;
    }
  });
  const windowsBox = $("windows-enable");
  windowsBox.checked = windowsEnabled;
  windowsBox.addEventListener("change", () => {
    windowsEnabled = windowsBox.checked;
    writeSetting(KEY_WINDOWS, windowsEnabled ? "on" : "off");
    if (!windowsEnabled) windows.drop();
  });
  const filesBox = $("files-enable");
  filesBox.checked = filesEnabled;
  filesBox.addEventListener("change", () => {
    filesEnabled = filesBox.checked;
    writeSetting(KEY_FILES, filesEnabled ? "on" : "off");
    if (!filesEnabled) files.drop();
  });
}
