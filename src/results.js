// Zibrel Toolbar — the results panel of the search box: the history drop-down grown into a
// list. The web search of the typed text, installed applications matching it, then the
// history entries containing it, then the rows other modules add (suggest.js). Each row kind
// is one builder in RESULT_KINDS, in panel order. Every row carries its own destination and
// text, fixed when it is built. The bar's window grows to hold the panel ("open_results") and
// goes back when it closes.
//
// While the person types, the panel holds still: the rows of the last answers stay, filtered to
// the new text, at the panel's height, until every kind has its answer for the new text; then
// the panel is drawn once and the window asked once for its new shape.
import {
  features, $, invoke, ignore, text as catalogueText, latestAnswer, isComposingKey, isActingEnter, doSearch, searchAt,
  readHistory, clearHistory, removeHistoryEntry, historyClearUndoable, undoClearHistory, showToast, shownLaunchError, svgIcon, markWindowColour, selectedSite,
  catalogue, bridged
} from "./page.js";
import { markTextDirection } from "./direction.js";
import { searchTarget, keywordIcon, keywordOffer, confirmKeyword, destinationOf, setChip } from "./keywords.js";
import { searchInstalledApps, appRowIcon } from "./installed_apps.js";
import { rankRows, choiceKeyOf, rowKind } from "./ranking.js";
import { announceWhenStill, forgetAnnouncement } from "./announce.js";

const RESULTS_APP_MAX = 4;
// The longest the panel waits for the answers of a keystroke before it shows what it has.
const HOLD_MAX_MS = 700;

let resultsOpen = false;
let resultsRows = [];
let resultsActive = -1;
// Whether the highlighted row was chosen (by the person or a row) rather than being the first.
let highlightChosen = false;
let resultsApps = [];
let resultsAppsFor = "";
// The text whose applications are being asked for, or null.
let appsPendingFor = null;
const appsRound = latestAnswer();
// Whether the panel is holding its rows and height for the answers of a new text.
let held = false;
let holdTimer = null;
// The last shape asked of the host, so that a panel drawn again alike asks nothing.
let lastFit = "";
const fitRound = latestAnswer();
// Whether the bar's window has been asked to grow for the panel.
let windowGrown = false;
// Whether the way the panel opens (above or below the strip) is known for this opening: the
// window grows only once the page is laid out that way, so no frame shows the strip where the
// panel is about to be.
let roomKnown = false;
const roomRound = latestAnswer();
// Where the bar itself is while the panel has grown its window: {x, y}, or null.
let resultsBarPlace = null;
// The key of the row the pointer last moved over, or null. A row that arrived under a resting
// pointer is not the one the person aimed at: a click there highlights it and does nothing else.
let pointedKey = null;

/** The box's text as the panel reads it: trimmed. */
export function resultsText() {
  return $("search-input").value.trim();
}

/**
 * Whether the text is a local path ("/…" or "~/…") searched without a keyword: such a text is
 * never sent to a web site by Enter, and the file or folder it names comes first.
 */
export function isLocalPathText(text) {
  return (text.startsWith("/") || text.startsWith("~/")) && !searchTarget(text).keyword;
}

// Whether a file row's path is the one the typed path names: "~/" stands for the home folder,
// whose own path the page does not know, so a "~/" text is compared by what follows it.
function namesPath(path, typed) {
  const bare = (p) => (p.length > 1 && p.endsWith("/") ? p.slice(0, -1) : p);
  const file = bare(path);
  const wanted = bare(typed);
  if (wanted.startsWith("~/")) return file.endsWith(wanted.slice(1));
  return file === wanted;
}

/** The rows with the file row the typed local path names first, when the panel has one. */
export function pathRowFirst(rows, text) {
  if (!isLocalPathText(text)) return rows;
  const named = rows.findIndex((r) => String(r.key).startsWith("file:") && namesPath(String(r.key).slice(5), text));
  if (named <= 0) return rows;
  return [rows[named], ...rows.slice(0, named), ...rows.slice(named + 1)];
}

function isOpenedUpward() {
  return document.documentElement.classList.contains("results-up");
}

export function isResultsOpen() {
  return resultsOpen;
}

/** Whether the bar's window has been asked to grow for the panel (it keeps the bar's width). */
export function isWindowGrownForResults() {
  return windowGrown;
}

/**
 * A catalogue sentence holding {text} and {site} as separate pieces: the typed text gives way
 * (cut with an ellipsis) and the site's name never does, whatever the length of the text.
 */
export function sentence(key, { text = "", site = "" }) {
  const line = document.createElement("span");
  line.className = "result-sentence";
  for (const part of catalogueText(key).split(/(\{text\}|\{site\})/)) {
    if (part === "") continue;
    const piece = document.createElement("span");
    if (part === "{text}") {
      piece.className = "result-query";
      piece.textContent = text;
    } else if (part === "{site}") {
      piece.className = "result-site";
      piece.textContent = site;
    } else {
      piece.className = "result-words";
      piece.textContent = part;
    }
    line.appendChild(piece);
  }
  return line;
}

/** History entries ({q, site}) whose text contains `text`. */
export function historyMatches(text) {
  const entries = readHistory();
  if (!text) return entries;
  const lower = text.toLowerCase();
  return entries.filter((entry) => entry.q.toLowerCase().includes(lower));
}

/** A button of the panel, outside its list of options: reached by Tab from the box. */
export function panelButton(className, key) {
  const button = document.createElement("button");
  button.type = "button";
  button.className = className;
  button.textContent = catalogueText(key);
  return button;
}

function historyHead(panel) {
  const head = document.createElement("div");
  head.className = "history-head";
  const title = document.createElement("span");
  // For a few seconds after a clearing, the head offers to bring the history back.
  if (historyClearUndoable()) {
    title.textContent = catalogueText("history.cleared");
    const undo = panelButton("history-clear history-undo", "history.undo");
    undo.addEventListener("click", () => {
      const hadFocus = document.activeElement === undo;
      undoClearHistory();
      if (hadFocus) $("search-input").focus();
    });
    head.append(title, undo);
    panel.before(head);
    return;
  }
  title.textContent = catalogueText("history.title");
  const clear = panelButton("history-clear", "history.clear");
  // Reached by Tab from the box; the panel stays open while the focus is inside it.
  clear.addEventListener("click", () => {
    const hadFocus = document.activeElement === clear;
    clearHistory();
    if (hadFocus) $("search-input").focus();
  });
  head.append(title, clear);
  panel.before(head);
}

// Each history row's own remove button: shown on the row, reached by Tab from the box like the
// head's button (Shift+Delete on the highlighted row does the same).
function historyRemoveButton(entry) {
  const button = document.createElement("button");
  button.type = "button";
  button.className = "history-remove";
  const label = catalogueText("history.remove");
  button.title = label;
  button.setAttribute("aria-label", label + " — " + entry.q);
  button.appendChild(svgIcon(12, [["path", { d: "M6 6l12 12M18 6L6 18" }]]));
  button.addEventListener("click", (e) => {
    // The row under it would search its text.
    e.stopPropagation();
    const rows = [...$("search-history").querySelectorAll(".history-remove")];
    const at = rows.indexOf(button);
    const hadFocus = document.activeElement === button;
    removeHistoryEntry(entry);
    renderResults();
    if (!hadFocus) return;
    // The focus goes on to the next row's button, or back to the box after the last one.
    const left = [...$("search-history").querySelectorAll(".history-remove")];
    (left[Math.min(at, left.length - 1)] || $("search-input")).focus();
  });
  return button;
}

// Searches a row's text on the row's site; the box shows what was searched, and the chip the
// site when it is not the selected one.
function searchRow(site, q) {
  $("search-input").value = q;
  setChip(site);
  searchAt(site, q);
}

// Each kind's `build(text, add, panel)` appends its rows through `add(className, content, act,
// key)`, the options of the list, and anything else through `panel.before(el)` (above the list)
// or `panel.after(el)` (below it); its `pending(text)`, when given, is true while it waits for an
// answer for `text`.
const RESULT_KINDS = [
  {
    build: function webRows(text, add) {
      // With a keyword confirmed, the empty box still says where a search will go.
      const target = searchTarget(text);
      if (!text && !target.keyword) return;
      const icon = target.keyword ? keywordIcon(target.domain) : svgIcon(14, catalogue.magnifier);
      const label = target.takesQuery
        ? sentence("results.web", { text: target.q, site: target.name })
        : sentence("results.open", { site: target.name });
      // The box and the chip already show this row's text and site.
      add("result-row result-web", [icon, label], () => searchAt(target.site, target.q), "web");
      const offer = keywordOffer(text);
      if (offer) {
        add("result-row result-keyword", [keywordIcon(offer.domain), sentence("results.keyword", { site: offer.name })],
          () => confirmKeyword(offer), "keyword:" + offer.site);
      }
    },
  },
  {
    build: function appRows(text, add) {
      if (!text) return;
      // Until the answer for this text is in, the last answer's applications that still match
      // stay where they are.
      const lower = text.toLowerCase();
      const apps = resultsAppsFor === text ? resultsApps : resultsApps.filter((app) => app.name.toLowerCase().includes(lower));
      for (const app of apps) {
        const { content, act, key } = appRowOf(app);
        add("result-row result-app", [appRowIcon(app), ...content], act, key, null, app.rank);
      }
    },
    pending: (text) => Boolean(text) && appsPendingFor === text,
  },
  { build: function historyRows(text, add, panel) {
    const entries = historyMatches(text);
    // An empty box shows the whole history with its head and clear button.
    if (!text) {
      historyHead(panel);
      if (entries.length === 0) {
        const empty = document.createElement("div");
        empty.className = "history-empty";
        empty.textContent = catalogueText("history.empty");
        panel.after(empty);
        return;
      }
    }
    for (const entry of entries) {
      const dest = entry.site ? destinationOf(entry.site) : null;
      // An entry of a site that has gone (a deleted engine) searches the selected one.
      const site = dest ? dest.site : selectedSite();
      const span = document.createElement("span");
      span.textContent = entry.q;
      const content = [dest ? keywordIcon(dest.domain) : svgIcon(14, catalogue.magnifier), span];
      if (dest) {
        const tag = document.createElement("span");
        tag.className = "result-site-tag";
        tag.textContent = dest.name;
        content.push(tag);
      }
      content.push(historyRemoveButton(entry));
      add("history-item", content, () => searchRow(site, entry.q), "history:" + entry.site + "\n" + entry.q, entry);
    }
  } },
];

/**
 * Adds a kind of rows: `build(text, add, panel)` and `pending(text)` as in RESULT_KINDS. With
 * `place` "first", before every other row (a calculation's answer); "beside-apps", after the
 * applications and before the history (open windows, session actions, files); else last.
 */
export function addResultRows(build, { place = "last", pending = null } = {}) {
  const kind = { build, pending };
  if (place === "first") RESULT_KINDS.unshift(kind);
  else if (place === "beside-apps") RESULT_KINDS.splice(RESULT_KINDS.findIndex((k) => k.build.name === "historyRows"), 0, kind);
  else RESULT_KINDS.push(kind);
}

/** Moves the highlight to the row with this key, if the panel shows it. */
export function highlightResultRow(key) {
  const index = resultsRows.findIndex((r) => r.key === key);
  if (index >= 0) chooseResultsActive(index);
}

/** Settles the panel once a row placed first has come: a highlight the person has not moved
 *  from the first row goes to the new first row, so Enter acts on it. */
export function settleResultsWithNewFirst() {
  if (!resultsOpen) return;
  if (resultsActive === 0) resultsActive = -1;
  settleResults();
}

// Renders the whole panel; the highlight stays on the same row when it is still there.
export function renderResults() {
  const drop = $("search-history");
  const text = resultsText();
  const activeKey = resultsActive >= 0 && resultsRows[resultsActive] ? resultsRows[resultsActive].key : null;
  drop.textContent = "";
  // The list holds options only; the history's head, its empty text and offers lie around it.
  const list = document.createElement("div");
  list.id = "search-results";
  list.className = "results-list";
  list.setAttribute("role", "listbox");
  list.setAttribute("aria-label", catalogueText("results.label"));
  const before = [];
  const after = [];
  const panel = { before: (el) => before.push(el), after: (el) => after.push(el) };
  resultsRows = [];
  // `rank`: the host's rank of a row with names, for its place and its choice (ranking.js).
  const built = [];
  const add = (className, content, act, key, entry = null, rank = null) => {
    built.push({ className, content, act, key, entry, rank });
  };
  for (const kind of RESULT_KINDS) kind.build(text, add, panel);
  for (const ranked of pathRowFirst(rankRows(built, text), text)) {
    const { className, content, key, entry } = ranked;
    const act = rememberedAct(ranked, text);
    const index = resultsRows.length;
    const row = document.createElement("div");
    row.className = className;
    row.setAttribute("id", "result-row-" + index);
    row.setAttribute("role", "option");
    row.setAttribute("aria-selected", "false");
    row.append(...content);
    row.addEventListener("mousemove", () => {
      pointedKey = key;
      if (resultsActive !== index) chooseResultsActive(index);
    });
    row.addEventListener("click", () => {
      if (pointedKey !== null && pointedKey !== key) {
        pointedKey = key;
        chooseResultsActive(index);
        return;
      }
      act();
    });
    list.appendChild(row);
    resultsRows.push({ key, el: row, act, entry });
  }
  // Rows may still come or go while a kind waits for its answer to this text.
  const busy = RESULT_KINDS.some((kind) => kind.pending && kind.pending(text));
  list.setAttribute("aria-busy", String(busy));
  drop.append(...before, list, ...after);
  if (resultsOpen && !busy) announceWhenStill(catalogueText("results.count").replace("{n}", String(resultsRows.length)));
  markTextDirection();
  // A highlight put on a row (arrows, pointer, a row's own choice) stays on that row. Else, with
  // text, the first row is highlighted, whichever came first as the answers arrived, so Enter
  // does what the panel shows first; an empty box highlights only a keyword's web row.
  let active = highlightChosen ? resultsRows.findIndex((r) => r.key === activeKey) : -1;
  if (active < 0 && isLocalPathText(text)) {
    // A local path's first row that is not a web search: Enter never sends the path to a site.
    active = resultsRows.findIndex((r) => rowKind(r.key) !== "web");
  } else if (active < 0) {
    active = resultsRows.length > 0 && (text || resultsRows[0].key === "web") ? 0 : -1;
  }
  setResultsActive(active);
  if (resultsOpen && !held) fitResultsWindow();
}

// A row's action that also tells the host the person chose it for this text, so it rises there
// next time (the web search too: chosen for a text, it keeps its place for it).
function rememberedAct(row, text) {
  const choiceKey = choiceKeyOf(row);
  if (!choiceKey || !text) return row.act;
  return () => {
    invoke("record_choice", { text, key: choiceKey }).catch(ignore);
    return row.act();
  };
}

/** Forgets every choice the panel learnt; the search history's clearing takes them too. */
export function forgetChoices() {
  return invoke("forget_choices").catch(ignore);
}

// Keeps the rows and the panel's height as they are until the answers for the box's new text
// are in (settleResults), or HOLD_MAX_MS at most.
function holdPanel() {
  const drop = $("search-history");
  if (!held && windowGrown && typeof drop.getBoundingClientRect === "function") {
    const height = drop.getBoundingClientRect().height;
    if (height > 0) drop.style.minHeight = height + "px";
  }
  held = true;
  clearTimeout(holdTimer);
  holdTimer = setTimeout(releasePanel, HOLD_MAX_MS);
}

function releasePanel() {
  clearTimeout(holdTimer);
  holdTimer = null;
  held = false;
  $("search-history").style.minHeight = "";
  if (resultsOpen) renderResults();
}

/** Draws the panel again after an answer: at once when no kind waits any more, else held. */
export function settleResults() {
  if (!resultsOpen) return;
  const text = resultsText();
  if (held && RESULT_KINDS.some((kind) => kind.pending && kind.pending(text))) renderResults();
  else releasePanel();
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

function chooseResultsActive(index) {
  highlightChosen = true;
  setResultsActive(index);
}

function moveResultsActive(step) {
  const n = resultsRows.length;
  if (n === 0) return;
  highlightChosen = true;
  if (resultsActive < 0) setResultsActive(step > 0 ? 0 : n - 1);
  else setResultsActive((resultsActive + step + n) % n);
}

function askRoom() {
  roomKnown = false;
  const latest = roomRound();
  const known = (answer) => {
    if (!latest() || !resultsOpen) return;
    if (answer && (answer.direction === "up" || answer.direction === "down")) {
      document.documentElement.classList.toggle("results-up", answer.direction === "up");
    }
    roomKnown = true;
    if (!held) renderResults();
  };
  invoke("results_room").then(known, () => known(null));
}

function openResults() {
  resultsOpen = true;
  if (!windowGrown) askRoom();
  $("search-input").setAttribute("aria-expanded", "true");
  $("search-history").classList.remove("hidden");
  holdPanel();
  requestApps();
  settleResults();
}

/**
 * Closes the panel. `windowTaken`: another panel is taking the window over (the settings, the
 * picker), which puts it in its own shape; the host is not asked to shrink it back first, which
 * would show the bar for a frame between the two.
 */
function closeResults({ windowTaken = false } = {}) {
  resultsOpen = false;
  resultsActive = -1;
  pointedKey = null;
  highlightChosen = false;
  forgetAnnouncement();
  const input = $("search-input");
  input.setAttribute("aria-expanded", "false");
  input.removeAttribute("aria-activedescendant");
  const drop = $("search-history");
  drop.classList.add("hidden");
  clearTimeout(holdTimer);
  held = false;
  drop.style.minHeight = "";
  drop.style.maxHeight = "";
  lastFit = "";
  const root = document.documentElement;
  roomRound();
  roomKnown = false;
  if (!windowGrown) {
    root.classList.remove("results-up");
    return Promise.resolve();
  }
  windowGrown = false;
  resultsBarPlace = null;
  const latest = fitRound();
  if (windowTaken) {
    root.classList.remove("results-up");
    return Promise.resolve();
  }
  // The strip stays drawn at the bottom until the window is back at the bar's size, where the
  // bottom and the top are the same row.
  const done = () => {
    if (latest()) root.classList.remove("results-up");
    markWindowColour();
  };
  return invoke("close_results").then(done, done);
}

// Grows the bar's window to hold the panel as it is now laid out.
function fitResultsWindow() {
  const drop = $("search-history");
  if (typeof drop.getBoundingClientRect !== "function") return;
  if (!windowGrown && !roomKnown) return;
  // The settings or the picker hold the window: the bar and its panel are not shown.
  if (document.querySelector(".bar").classList.contains("hidden-by-modal")) return;
  const box = drop.getBoundingClientRect();
  const strip = document.querySelector(".bar").getBoundingClientRect();
  // The host cuts the window to the strip and the panel, measured from the strip's edge to the
  // panel's far edge; the panel's shadow lies outside. The page is laid out the way the panel
  // opens (results_room) before the window grows.
  const up = isOpenedUpward();
  const reach = up ? strip.top - box.top : box.bottom - strip.bottom;
  const gap = up ? strip.top - box.bottom : box.top - strip.bottom;
  const shape = {
    x: Math.max(0, Math.floor(box.left)),
    width: Math.max(1, Math.ceil(box.width)),
    height: Math.max(0, Math.ceil(reach)),
  };
  const key = JSON.stringify(shape);
  if (windowGrown && key === lastFit) return;
  lastFit = key;
  const latest = fitRound();
  windowGrown = true;
  markWindowColour();
  invoke("open_results", shape)
    .then((answer) => {
      if (!latest() || !resultsOpen) return;
      document.documentElement.classList.toggle("results-up", Boolean(answer && answer.direction === "up"));
      const placed = answer && Number.isFinite(answer.barX) && Number.isFinite(answer.barY);
      resultsBarPlace = placed ? { x: answer.barX, y: answer.barY } : null;
      fitPanelToRoom(answer, gap, reach);
    })
    .catch(ignore);
}

// The host answers how tall the panel may be from the strip's edge (a short screen gives less
// than the stylesheet's most): the panel keeps within it and scrolls its rows.
function fitPanelToRoom(answer, gap, reach) {
  const room = answer && Number.isFinite(answer.height) ? answer.height : NaN;
  if (!Number.isFinite(room) || !Number.isFinite(gap)) return;
  const most = Math.max(0, Math.floor(room - Math.max(0, gap))) + "px";
  const drop = $("search-history");
  if (drop.style.maxHeight === most) return;
  drop.style.maxHeight = most;
  if (reach > room) fitResultsWindow();
}

// Answers for an older text are dropped: only the last request counts.
function requestApps() {
  const text = resultsText();
  const latest = appsRound();
  if (!text) {
    appsPendingFor = null;
    return;
  }
  appsPendingFor = text;
  const answered = (list) => {
    if (!latest()) return;
    resultsApps = list.slice(0, RESULTS_APP_MAX);
    resultsAppsFor = text;
    appsPendingFor = null;
    settleResults();
  };
  searchInstalledApps(text).then(answered, () => answered([]));
}

// An application's row: its name, or, when the text found one of its own actions by that
// action's name ("private window"), the action beside the name, which Enter or a click starts.
function appRowOf(app) {
  const name = document.createElement("span");
  name.textContent = app.name;
  const actions = Array.isArray(app.actions) ? app.actions : [];
  const action = typeof app.action === "string" ? actions.find((a) => a && a.id === app.action && typeof a.name === "string") : null;
  if (!action) return { content: [name], act: () => launchResultApp(app), key: "app:" + app.id };
  const hint = document.createElement("span");
  hint.className = "result-hint";
  hint.textContent = action.name;
  return { content: [name, hint], act: () => launchResultAction(app, action), key: "app:" + app.id + "#" + action.id };
}

function launchResultAction(app, action) {
  closeResults();
  invoke("launch_app_action", { id: app.id, action: action.id }).catch((err) => {
    showToast(app.name + " — " + action.name + " — " + shownLaunchError(err), false);
  });
}

function launchResultApp(app) {
  closeResults();
  invoke("launch_app", { id: app.id }).catch((err) => {
    showToast(app.name + " — " + shownLaunchError(err), false);
  });
}

// Enter on a local path acts on its highlighted file, folder or other answer, never on a web
// search; with nothing to act on it says that no such file is known once the answers are in.
function enterOnPath() {
  const text = resultsText();
  const row = resultsOpen && resultsActive >= 0 ? resultsRows[resultsActive] : null;
  if (row && rowKind(row.key) !== "web") {
    row.act();
    return;
  }
  if (resultsOpen && RESULT_KINDS.some((kind) => kind.pending && kind.pending(text))) return;
  showToast(catalogueText("search.noSuchPath"), false);
}

function onResultsKey(e) {
  // An input method's Enter confirms its composition; it never acts on a row.
  if (isComposingKey(e)) return;
  const input = $("search-input");
  switch (e.key) {
    case "ArrowDown":
    case "ArrowUp":
      e.preventDefault();
      // The first arrow opens the panel and moves at once, as the next ones do: a quick arrow and
      // Enter acts on the row the arrow went to.
      if (!resultsOpen) openResults();
      // Above the bar the first row is the nearest to the box, at the panel's bottom: the
      // arrows move the way the rows are seen.
      moveResultsActive((e.key === "ArrowDown" ? 1 : -1) * (isOpenedUpward() ? -1 : 1));
      break;
    case "Enter":
      e.preventDefault();
      // A held Enter repeats: one search, not one browser tab per repeat.
      if (!isActingEnter(e)) break;
      if (isLocalPathText(resultsText())) enterOnPath();
      else if (resultsOpen && resultsActive >= 0) resultsRows[resultsActive].act();
      else doSearch();
      break;
    case "Escape":
      e.preventDefault();
      // The page's own Escape (the panels) has nothing to do with the box.
      e.stopPropagation();
      if (resultsOpen) closeResults();
      else input.blur();
      break;
    case "Tab": {
      // With the box empty the panel is the history: Tab goes into its buttons (the clear, then
      // each row's remove) rather than to the picker, which would close it. With text, and when a
      // keyword took it, Tab is left alone.
      if (e.shiftKey || e.defaultPrevented || !resultsOpen || input.value !== "") break;
      const first = $("search-history").querySelector('button:not([tabindex="-1"])');
      if (!first) break;
      e.preventDefault();
      first.focus();
      break;
    }
    case "Delete": {
      if (!e.shiftKey || !resultsOpen || resultsActive < 0) break;
      const entry = resultsRows[resultsActive].entry;
      if (!entry) break;
      e.preventDefault();
      removeHistoryEntry(entry);
      const keep = resultsActive;
      renderResults();
      setResultsActive(Math.min(keep, resultsRows.length - 1));
      break;
    }
    default:
      break;
  }
}

function onResultsInput(e) {
  // An input method's pre-edit text is no text yet: its end (compositionend) counts.
  if (e && e.isComposing) return;
  resultsActive = -1;
  highlightChosen = false;
  if (!resultsOpen) {
    openResults();
    return;
  }
  holdPanel();
  requestApps();
  settleResults();
}

function bindResultsPanel() {
  const input = $("search-input");
  const drop = $("search-history");
  input.setAttribute("role", "combobox");
  input.setAttribute("aria-autocomplete", "list");
  input.setAttribute("aria-controls", "search-results");
  input.setAttribute("aria-expanded", "false");

  input.addEventListener("keydown", onResultsKey);
  input.addEventListener("input", onResultsInput);
  input.addEventListener("compositionend", () => onResultsInput());
  // The delay lets a click on a row land before the panel goes; focus coming back to the box
  // in the meantime (the window activated again, a click on the box) keeps it open.
  let blurTimer = null;
  input.addEventListener("focus", () => {
    clearTimeout(blurTimer);
    openResults();
  });
  // A click in the box that already has the focus (after a search closed the panel) brings the
  // panel back, as a click into the box from elsewhere does through its focus.
  input.addEventListener("click", () => {
    if (!resultsOpen && document.activeElement === input) openResults();
  });
  const leave = () => {
    clearTimeout(blurTimer);
    blurTimer = setTimeout(closeResults, catalogue.historyHideDelayMs);
  };
  input.addEventListener("blur", (e) => {
    if (!drop.contains(e.relatedTarget)) leave();
  });
  // A control of the panel (the history's clear button) holds the focus as the box does.
  drop.addEventListener("focusin", () => clearTimeout(blurTimer));
  drop.addEventListener("focusout", (e) => {
    if (e.relatedTarget !== input && !drop.contains(e.relatedTarget)) leave();
  });
  // Another window taking the focus blurs the page, not always the box.
  window.addEventListener("blur", () => {
    if (resultsOpen) leave();
  });
  drop.addEventListener("mouseleave", () => {
    pointedKey = null;
  });
  // Pressing inside the panel keeps the focus in the box, so the panel stays open.
  drop.addEventListener("mousedown", (e) => e.preventDefault());
}

// Nothing is bound on a page without the host's bridge.
if (bridged) {
  features.closeResults = closeResults;
  features.forgetChoices = forgetChoices;
  features.refreshResults = () => {
    if (resultsOpen) renderResults();
  };
  features.barPlaceUnderResults = () => resultsBarPlace;
  features.windowGrownForResults = isWindowGrownForResults;
  bindResultsPanel();
}
