// Zibrel Toolbar — results panel of the search box. Classic script loaded after
// renderer.js, sharing its global scope (invoke, $, t, lang, doSearch,
// readHistory, svgIcon, MAGNIFIER, showToast, errorText …).
//
// The panel is the history drop-down grown into a list: the web search of the
// typed text, installed applications matching it, then the history entries
// containing it, then suggestions (suggest.js). Each row kind is one builder in
// RESULT_KINDS, in panel order. The bar's window grows
// to hold the panel ("open_results") and goes back when it closes.
"use strict";

const RESULTS_APP_MAX = 4;

let resultsOpen = false;
let resultsRows = [];
let resultsActive = -1;
let resultsApps = [];
let resultsAppsFor = "";
let resultsAppSeq = 0;
let resultsWindowAsked = false;
let resultsFitSeq = 0;
// Where the bar itself is while the panel has grown its window: {x, y}, or null.
let resultsBarPlace = null;

function resultsText() {
  return $("search-input").value.trim();
}

// The name the site button shows is the name of the selected destination; a keyword names
// another (suggest.js).
function webRowLabel(text, site = $("site-current-name").textContent) {
  return t("results.web", lang)
    .replace("{site}", () => site)
    .replace("{text}", () => text);
}

function appRowIcon(app) {
  const img = document.createElement("img");
  img.className = "result-icon";
  img.alt = "";
  img.width = 20;
  img.height = 20;
  img.src = typeof app.icon === "string" && app.icon.startsWith("data:image/png;base64,") ? app.icon : GENERIC_APP_ICON;
  return img;
}

function historyMatches(text) {
  const entries = readHistory();
  if (!text) return entries;
  const lower = text.toLowerCase();
  return entries.filter((entry) => entry.toLowerCase().includes(lower));
}

function historyHead(drop) {
  const head = document.createElement("div");
  head.className = "history-head";
  const title = document.createElement("span");
  title.textContent = t("history.title", lang);
  const clear = document.createElement("button");
  clear.type = "button";
  clear.className = "history-clear";
  clear.tabIndex = -1;
  clear.textContent = t("history.clear", lang);
  clear.addEventListener("click", clearHistory);
  head.append(title, clear);
  drop.appendChild(head);
}

// Each builder appends its rows through `add(className, content, act, key)`.
const RESULT_KINDS = [
  function webRows(text, add) {
    if (!text) return;
    const target = searchTarget(text);
    const label = document.createElement("span");
    label.textContent = target.keyword ? webRowLabel(target.q, target.name) : webRowLabel(text);
    const icon = target.keyword ? keywordIcon(target.domain) : svgIcon(14, MAGNIFIER);
    add("result-row result-web", [icon, label], () => doSearch(), "web");
  },
  function appRows(text, add) {
    if (!text || resultsAppsFor !== text) return;
    for (const app of resultsApps) {
      const name = document.createElement("span");
      name.textContent = app.name;
      add("result-row result-app", [appRowIcon(app), name], () => launchResultApp(app), "app:" + app.id);
    }
  },
  function historyRows(text, add, drop) {
    const entries = historyMatches(text);
    // An empty box shows the whole history with its head and clear button.
    if (!text) {
      historyHead(drop);
      if (entries.length === 0) {
        const empty = document.createElement("div");
        empty.className = "history-empty";
        empty.textContent = t("history.empty", lang);
        drop.appendChild(empty);
        return;
      }
    }
    for (const entry of entries) {
      const span = document.createElement("span");
      span.textContent = entry;
      add(
        "history-item",
        [svgIcon(14, MAGNIFIER), span],
        () => {
          $("search-input").value = entry;
          hideHistory();
          doSearch();
        },
        "history:" + entry
      );
    }
  },
];

// Renders the whole panel; the highlight stays on the same row when it is still there.
function renderHistory() {
  const drop = $("search-history");
  const text = resultsText();
  const activeKey = resultsActive >= 0 && resultsRows[resultsActive] ? resultsRows[resultsActive].key : null;
  drop.textContent = "";
  resultsRows = [];
  const add = (className, content, act, key) => {
    const index = resultsRows.length;
    const row = document.createElement("div");
    row.className = className;
    row.setAttribute("id", "result-row-" + index);
    row.setAttribute("role", "option");
    row.setAttribute("aria-selected", "false");
    row.append(...content);
    row.addEventListener("mousemove", () => {
      if (resultsActive !== index) setResultsActive(index);
    });
    row.addEventListener("click", act);
    drop.appendChild(row);
    resultsRows.push({ key, el: row, act });
  };
  for (const kind of RESULT_KINDS) kind(text, add, drop);
  markTextDirection();
  let active = resultsRows.findIndex((r) => r.key === activeKey);
  // With text, the web search row is highlighted, so Enter does what it did before the panel.
  if (active < 0) active = text ? 0 : -1;
  setResultsActive(active);
  if (resultsOpen) fitResultsWindow();
}

function setResultsActive(index) {
  const input = $("search-input");
  resultsActive = index >= 0 && index < resultsRows.length ? index : -1;
  resultsRows.forEach((r, i) => {
    const on = i === resultsActive;
    r.el.classList.toggle("active", on);
    r.el.setAttribute("aria-selected", on ? "true" : "false");
  });
  if (resultsActive >= 0) {
    const row = resultsRows[resultsActive].el;
    input.setAttribute("aria-activedescendant", row.id);
    if (row.scrollIntoView) row.scrollIntoView({ block: "nearest" });
  } else {
    input.removeAttribute("aria-activedescendant");
  }
}

function moveResultsActive(step) {
  const n = resultsRows.length;
  if (n === 0) return;
  if (resultsActive < 0) setResultsActive(step > 0 ? 0 : n - 1);
  else setResultsActive((resultsActive + step + n) % n);
}

function showHistory() {
  resultsOpen = true;
  $("search-input").setAttribute("aria-expanded", "true");
  $("search-history").classList.remove("hidden");
  renderHistory();
  requestApps();
}

function hideHistory() {
  resultsOpen = false;
  resultsActive = -1;
  const input = $("search-input");
  input.setAttribute("aria-expanded", "false");
  input.removeAttribute("aria-activedescendant");
  $("search-history").classList.add("hidden");
  const root = document.documentElement;
  if (!resultsWindowAsked) {
    root.classList.remove("results-up");
    return;
  }
  resultsWindowAsked = false;
  resultsBarPlace = null;
  const seq = ++resultsFitSeq;
  // The strip stays drawn at the bottom until the window is back at the bar's size, where the
  // bottom and the top are the same row.
  const done = () => {
    if (seq === resultsFitSeq) root.classList.remove("results-up");
    markWindowColour();
  };
  invoke("close_results").then(done, done);
}

// Grows the bar's window to hold the panel as it is now laid out.
function fitResultsWindow() {
  const drop = $("search-history");
  if (typeof drop.getBoundingClientRect !== "function") return;
  const box = drop.getBoundingClientRect();
  const strip = document.querySelector(".bar").getBoundingClientRect();
  // The host cuts the window to the strip and the panel, measured from the strip's edge to the
  // panel's far edge; the panel's shadow lies outside. Before the first answer the panel is laid
  // out below the strip, which gives the same reach above it, the search group being centred.
  const up = document.documentElement.classList.contains("results-up");
  const reach = up ? strip.top - box.top : box.bottom - strip.bottom;
  const seq = ++resultsFitSeq;
  resultsWindowAsked = true;
  markWindowColour();
  invoke("open_results", {
    x: Math.max(0, Math.floor(box.left)),
    width: Math.max(1, Math.ceil(box.width)),
    height: Math.max(0, Math.ceil(reach)),
  })
    .then((answer) => {
      if (seq !== resultsFitSeq || !resultsOpen) return;
      document.documentElement.classList.toggle("results-up", Boolean(answer && answer.direction === "up"));
      const placed = answer && Number.isFinite(answer.barX) && Number.isFinite(answer.barY);
      resultsBarPlace = placed ? { x: answer.barX, y: answer.barY } : null;
    })
    .catch(ignore);
}

// Answers for an older text are dropped: only the last request counts.
function requestApps() {
  const text = resultsText();
  const seq = ++resultsAppSeq;
  if (!text) {
    resultsApps = [];
    resultsAppsFor = "";
    return;
  }
  invoke("search_apps", { query: text })
    .then((list) => {
      if (seq !== resultsAppSeq) return;
      resultsApps = Array.isArray(list)
        ? list.filter((a) => a && typeof a.id === "string" && typeof a.name === "string").slice(0, RESULTS_APP_MAX)
        : [];
      resultsAppsFor = text;
      if (resultsOpen) renderHistory();
    })
    .catch(() => {
      if (seq !== resultsAppSeq) return;
      resultsApps = [];
      resultsAppsFor = text;
    });
}

function launchResultApp(app) {
  hideHistory();
  invoke("launch_app", { id: app.id }).catch((err) => {
    showToast(app.name + " — " + errorText(err), false);
  });
}

function removeHistoryEntry(entry) {
  writeList(
    KEY_HISTORY,
    readHistory().filter((e) => e !== entry)
  );
}

// An input method's Enter confirms its composition; it never acts on a row.
function isComposingKey(e) {
  return Boolean(e.isComposing) || e.keyCode === 229;
}

function onResultsKey(e) {
  if (isComposingKey(e)) return;
  const input = $("search-input");
  switch (e.key) {
    case "ArrowDown":
    case "ArrowUp":
      e.preventDefault();
      if (!resultsOpen) showHistory();
      else moveResultsActive(e.key === "ArrowDown" ? 1 : -1);
      break;
    case "Enter":
      e.preventDefault();
      // A held Enter repeats: one search, not one browser tab per repeat.
      if (!isActingEnter(e)) break;
      if (resultsOpen && resultsActive >= 0) resultsRows[resultsActive].act();
      else doSearch();
      break;
    case "Escape":
      e.preventDefault();
      // The page's own Escape (the panels) has nothing to do with the box.
      e.stopPropagation();
      if (resultsOpen) hideHistory();
      else input.blur();
      break;
    case "Delete": {
      if (!e.shiftKey || !resultsOpen || resultsActive < 0) break;
      const key = resultsRows[resultsActive].key;
      if (!key.startsWith("history:")) break;
      e.preventDefault();
      removeHistoryEntry(key.slice("history:".length));
      const keep = resultsActive;
      renderHistory();
      setResultsActive(Math.min(keep, resultsRows.length - 1));
      break;
    }
    default:
      break;
  }
}

function onResultsInput() {
  resultsApps = [];
  resultsAppsFor = "";
  resultsActive = -1;
  if (!resultsOpen) showHistory();
  else {
    renderHistory();
    requestApps();
  }
}

function bindResultsPanel() {
  const input = $("search-input");
  const drop = $("search-history");
  input.setAttribute("role", "combobox");
  input.setAttribute("aria-autocomplete", "list");
  input.setAttribute("aria-controls", "search-history");
  input.setAttribute("aria-expanded", "false");
  drop.setAttribute("role", "listbox");
  input.addEventListener("keydown", onResultsKey);
  input.addEventListener("input", onResultsInput);
  // The delay lets a click on a row land before the panel goes; focus coming back to the box
  // in the meantime (the window activated again, a click on the box) keeps it open.
  let blurTimer = null;
  input.addEventListener("focus", () => {
    clearTimeout(blurTimer);
    showHistory();
  });
  const leave = () => {
    clearTimeout(blurTimer);
    blurTimer = setTimeout(hideHistory, HISTORY_HIDE_DELAY_MS);
  };
  input.addEventListener("blur", leave);
  // Another window taking the focus blurs the page, not always the box.
  window.addEventListener("blur", () => {
    if (resultsOpen) leave();
  });
  // Pressing inside the panel keeps the focus in the box, so the panel stays open.
  drop.addEventListener("mousedown", (e) => e.preventDefault());
}

bindResultsPanel();

// ---- Installed applications in the shortcut form ----------------------------

// Typing in the program field offers the installed applications that match;
// choosing one stores its identifier as the shortcut's program, which the host
// then starts as that application.
let shortcutMatchSeq = 0;

function renderShortcutMatches(list) {
  const box = $("shortcut-app-matches");
  box.textContent = "";
  for (const app of list) {
    const btn = document.createElement("button");
    btn.type = "button";
    btn.className = "app-match";
    const name = document.createElement("span");
    name.textContent = app.name;
    const id = document.createElement("code");
    id.textContent = app.id;
    btn.append(appRowIcon(app), name, id);
    btn.addEventListener("click", () => chooseShortcutApp(app));
    box.appendChild(btn);
  }
  box.classList.toggle("hidden", list.length === 0);
}

function chooseShortcutApp(app) {
  $("shortcut-app").value = app.id;
  const name = $("shortcut-name");
  if (!name.value.trim()) name.value = app.name;
  renderShortcutMatches([]);
}

function onShortcutAppInput() {
  const text = $("shortcut-app").value.trim();
  const seq = ++shortcutMatchSeq;
  if (!text) {
    renderShortcutMatches([]);
    return;
  }
  invoke("search_apps", { query: text })
    .then((list) => {
      if (seq !== shortcutMatchSeq) return;
      // Identifiers the shortcut rule cannot store are not offered.
      const fits = (a) => a && typeof a.id === "string" && typeof a.name === "string" && SHORTCUT_APP_PATTERN.test(a.id);
      renderShortcutMatches(Array.isArray(list) ? list.filter(fits) : []);
    })
    .catch(() => {
      if (seq === shortcutMatchSeq) renderShortcutMatches([]);
    });
}

function bindShortcutAppMatches() {
  $("shortcut-app").addEventListener("input", onShortcutAppInput);
  $("add-shortcut-btn").addEventListener("click", () => renderShortcutMatches([]));
}

bindShortcutAppMatches();
