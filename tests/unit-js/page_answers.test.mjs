import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { loadPage, flush } from "./page_loader.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const I18N = fs.readFileSync(path.resolve(here, "../../src/i18n.js"), "utf8");

// A host whose calculator answers from a table, each answer released by the test when `held`.
function calcHost(table, held = false) {
  const pending = [];
  return {
    pending,
    host: {
      search_apps: () => [],
      calculate: ({ text }) => {
        const answer = { result: Object.hasOwn(table, text) ? table[text] : null };
        if (!held) return answer;
        return new Promise((resolve) => pending.push({ text, release: () => resolve(answer) }));
      },
      copy_text: () => null,
    },
  };
}

async function open(opts = {}) {
  const page = await loadPage({ i18n: I18N, ...opts, store: { "zb-lang": "en", ...(opts.store || {}) } });
  const input = page.$("search-input");
  const drop = page.$("search-history");
  const type = async (typed) => {
    input.value = typed;
    input.dispatchEvent(page.event("input"));
    await flush();
  };
  const key = (k) => input.dispatchEvent(page.event("keydown", { key: k }));
  const rows = () => [...drop.querySelectorAll('[role="option"]')];
  const texts = () => rows().map((r) => r.textContent);
  const active = () => rows().findIndex((r) => r.classList.contains("active"));
  const asked = () => page.calls.filter((c) => c.command === "calculate").map((c) => c.args.text);
  const copied = () => page.calls.filter((c) => c.command === "copy_text").map((c) => c.args.text);
  const opened = () => page.calls.filter((c) => c.command === "open_url").map((c) => c.args.url);
  input.focus();
  await flush();
  return { page, input, drop, type, key, rows, texts, active, asked, copied, opened };
}

test("a calculation's answer is the first row and the highlighted one; Enter copies it and says so", async () => {
  const { page, type, key, texts, active, copied, opened } = await open(calcHost({ "2+2": "4" }));
  await type("2+2");
  assert.equal(texts()[0], "=4Copy");
  assert.match(texts()[1], /^Search .* for 2\+2$/);
  assert.equal(active(), 0);
  key("Enter");
  await flush();
  assert.deepEqual(copied(), ["4"]);
  assert.deepEqual(opened(), [], "no web search");
  assert.equal(page.$("toast").textContent, "Copied to the clipboard");
  assert.equal(page.$("toast").className, "toast ok");
  assert.ok(page.$("search-history").classList.contains("hidden"), "the panel closes");
});

test("a click on the answer copies it", async () => {
  const { page, type, rows, copied } = await open(calcHost({ "10 km in miles": "6.213711922 mi" }));
  await type("10 km in miles");
  rows()[0].dispatchEvent(page.event("click"));
  await flush();
  assert.deepEqual(copied(), ["6.213711922 mi"]);
});

test("a highlight the person moved stays where it was put when the answer comes", async () => {
  const { pending, host } = calcHost({ "10 km in miles": "6.213711922 mi" }, true);
  const { type, key, texts, active, copied, opened } = await open({ host, store: { "zb-history": JSON.stringify(["10 km in miles chart"]) } });
  await type("10 km in miles");
  key("ArrowDown");
  assert.equal(texts()[active()], "10 km in miles chart");
  const chosen = texts()[active()];
  pending[0].release();
  await flush();
  assert.equal(texts()[0], "=6.213711922 miCopy");
  assert.equal(texts()[active()], chosen);
  key("Enter");
  await flush();
  assert.deepEqual(copied(), []);
  assert.equal(opened().length, 1, "the history row searches");
});

test("the web search keeps the first row for texts that are no calculation", async () => {
  const { type, texts, active } = await open(calcHost({}));
  for (const phrase of ["weather paris", "windows 11", "spider-man 2", "2024"]) {
    await type(phrase);
    assert.match(texts()[0], /^Search .* for /, phrase);
    assert.equal(active(), 0, phrase);
    assert.ok(!texts().some((t) => t.startsWith("=")), phrase);
  }
});

test("an answer for an older text never shows under a newer one", async () => {
  const { pending, host } = calcHost({ "2+2": "4", "2+3": "5" }, true);
  const { type, texts } = await open({ host });
  await type("2+2");
  await type("2+3");
  pending.find((p) => p.text === "2+2").release();
  await flush();
  assert.ok(!texts().some((t) => t.startsWith("=")), "the stale answer is dropped");
  pending.find((p) => p.text === "2+3").release();
  await flush();
  assert.equal(texts()[0], "=5Copy");
  await type("2+3+");
  assert.ok(!texts()[0].startsWith("=5"), "a changed text drops the row until its own answer");
});

test("the settings switch turns calculations off: nothing is asked, no row", async () => {
  const { page, type, texts, asked } = await open({ ...calcHost({ "2+2": "4" }), store: { "zb-answers-calc": "off" } });
  assert.equal(page.$("calc-enable").checked, false);
  await type("2+2");
  assert.deepEqual(asked(), []);
  assert.ok(!texts().some((t) => t.startsWith("=")));
  page.$("calc-enable").checked = true;
  page.$("calc-enable").dispatchEvent(page.event("change"));
  assert.equal(page.storage.getItem("zb-answers-calc"), "on");
  await type("2+2 ");
  assert.deepEqual(asked(), ["2+2"]);
  assert.equal(texts()[0], "=4Copy");
});

test("a refused calculation shows no row and the web search stays first", async () => {
  const host = { search_apps: () => [], calculate: () => { throw "calcul abandonné : trop long"; } };
  const { type, texts, active } = await open({ host });
  await type("10^10^10^10");
  assert.match(texts()[0], /^Search /);
  assert.equal(active(), 0);
});

// ---- Session actions ---------------------------------------------------------------------

// Stands for the host's ranking of the names the page sends: a name, or a word of it, that starts
// with the text (the real rule, with its folding and slips, is the host's and tested there).
function rankNames({ query, rows }) {
  const q = query.toLowerCase();
  return rows.split("\n").map((line) => line.split("\t")).filter(([, ...names]) =>
    names.some((n) => n.toLowerCase().startsWith(q) || n.toLowerCase().split(" ").some((w) => w.startsWith(q))))
    .map(([key]) => ({ key, rank: { score: 2e6, aboveWeb: false, choiceKey: key } }));
}

function sessionHost(offered = ["lock", "logout", "suspend", "shutdown"]) {
  return {
    host: {
      search_apps: () => [], calculate: () => ({ result: null }), session_actions: () => offered, session_action: () => null,
      rank_names: rankNames,
    },
  };
}

async function moveTo(t, wanted) {
  for (let i = 0; i < 10 && t.texts()[t.active()] !== wanted; i++) t.key("ArrowDown");
  assert.equal(t.texts()[t.active()], wanted);
}

const sent = (page) => page.calls.filter((c) => c.command === "session_action").map((c) => ({ ...c.args }));

test("session actions offered by the host are ranked by their names in the person's language and in English", async () => {
  const cases = [
    ["en", "lock", ["Lock the screen"]],
    ["en", "shut", ["Shut down"]],
    ["en", "power off", ["Shut down"]],
    ["en", "screen", ["Lock the screen"]],
    ["en", "restart", []], // not offered by this session
    ["en", "lo", []], // too short to mean one
    ["en", "weather", []],
    ["fr", "étei", ["Éteindre"]],
    ["fr", "shut down", ["Éteindre"]],
    ["fr", "verr", ["Verrouiller l'écran"]],
    ["de", "herunter", ["Herunterfahren"]],
  ];
  for (const [lang, typed, want] of cases) {
    const t = await open({ ...sessionHost(), store: { "zb-lang": lang } });
    await t.type(typed);
    const found = t.rows().filter((r) => r.classList.contains("result-session")).map((r) => r.textContent);
    assert.deepEqual(found, want, `${lang} ${typed}`);
    assert.equal(t.active(), 0, "the web search stays first and highlighted");
    const asked = t.page.calls.filter((c) => c.command === "rank_names");
    if (typed.length < 3) assert.equal(asked.length, 0, "too short to ask");
    else assert.equal(asked.at(-1).args.query, typed);
  }
});

test("lock is carried out at once; shut down asks first and Cancel sends nothing", async () => {
  const t = await open(sessionHost());
  await t.type("lock");
  await moveTo(t, "Lock the screen");
  t.key("Enter");
  await flush();
  assert.deepEqual(sent(t.page), [{ action: "lock", confirmed: false }]);

  t.input.focus();
  await t.type("shut down");
  await moveTo(t, "Shut down");
  t.key("Enter");
  await flush();
  assert.deepEqual(sent(t.page).length, 1, "nothing sent before the answer");
  assert.deepEqual(t.texts().slice(-2), ["Shut down — Confirm", "Cancel"]);
  assert.equal(t.texts()[t.active()], "Cancel", "a second Enter cancels");
  t.key("Enter");
  await flush();
  assert.equal(sent(t.page).length, 1);
  assert.equal(t.texts()[t.active()], "Shut down");
  t.key("Enter");
  await moveTo(t, "Shut down — Confirm");
  t.key("Enter");
  await flush();
  assert.deepEqual(sent(t.page).at(-1), { action: "shutdown", confirmed: true });
});

test("another text drops a pending question", async () => {
  const t = await open(sessionHost());
  await t.type("log out");
  await moveTo(t, "Log out");
  t.key("Enter");
  assert.ok(t.texts().includes("Cancel"));
  await t.type("log ou");
  assert.ok(!t.texts().includes("Cancel"));
  assert.ok(t.texts().includes("Log out"));
  assert.deepEqual(sent(t.page), []);
});

test("the session switch turns the rows off and the host is not asked", async () => {
  const t = await open({ ...sessionHost(), store: { "zb-answers-session": "off" } });
  await t.type("lock");
  assert.ok(!t.rows().some((r) => r.classList.contains("result-session")));
  assert.equal(t.page.calls.filter((c) => c.command === "session_actions").length, 0);
  assert.equal(t.page.$("session-enable").checked, false);
});

// ---- Open windows --------------------------------------------------------------------------

test("open windows matching the text are rows after the web search; Enter activates the chosen one", async () => {
  // Ranked by the host: the window whose title starts with the text first.
  const windows = [{ id: "4194317", title: "notes - Terminal", program: "XTerm", rank: { score: 2e6, aboveWeb: false, choiceKey: "window:xterm" } },
    { id: "6291470", title: "Terminal two", program: "XTerm", rank: { score: 2.5e6, aboveWeb: false, choiceKey: "window:xterm" } }];
  const host = { search_apps: () => [], calculate: () => ({ result: null }), search_windows: ({ query }) => (query.startsWith("term") ? windows : []), activate_window: () => null };
  const t = await open({ host });
  await t.type("term");
  assert.match(t.texts()[0], /^Search .* for term$/);
  assert.deepEqual(t.rows().filter((r) => r.classList.contains("result-window")).map((r) => r.textContent), ["Terminal twoXTerm", "notes - TerminalXTerm"],
    "the window whose title starts with the text first");
  assert.equal(t.active(), 0);
  await moveTo(t, "Terminal twoXTerm");
  t.key("Enter");
  await flush();
  assert.deepEqual(t.page.calls.filter((c) => c.command === "activate_window").map((c) => ({ ...c.args })), [{ id: "6291470" }]);
  // Switched off: not asked, no row.
  const off = await open({ host, store: { "zb-answers-windows": "off" } });
  await off.type("term");
  assert.equal(off.page.calls.filter((c) => c.command === "search_windows").length, 0);
  assert.ok(!off.rows().some((r) => r.classList.contains("result-window")));
});

test("window and file rows show the icon the host gives, and the generic one for anything but a PNG data URL", async () => {
  const png = "data:image/png;base64,iVBORw0KGgo=";
  const host = {
    search_apps: () => [],
    calculate: () => ({ result: null }),
    search_windows: () => [
      { id: "1", title: "plan one", program: "Sheets", icon: png },
      { id: "2", title: "plan two", program: "Sheets", icon: "javascript:alert(1)" },
      { id: "3", title: "plan three", program: "Sheets" },
    ],
    search_files: () => [
      { path: "/home/ann/plan.txt", name: "plan.txt", directory: false, icon: png },
      { path: "/home/ann/plans", name: "plans", directory: true, icon: "" },
    ],
  };
  const t = await open({ host });
  await t.type("plan");
  const srcs = [...t.drop.querySelectorAll(".result-window img.result-icon")].map((i) => i.getAttribute("src"));
  assert.equal(srcs.length, 3);
  assert.equal(srcs[0], png);
  assert.ok(srcs.slice(1).every((src) => src.startsWith("data:image/svg+xml")), "the generic icon");
  const files = t.rows().filter((r) => r.classList.contains("result-file"));
  assert.equal(files[0].querySelector("img.result-icon").getAttribute("src"), png);
  assert.equal(files[1].querySelector("img"), null, "a drawn folder");
  assert.ok(files[1].querySelector("svg"));
});

// ---- Files ---------------------------------------------------------------------------------

test("files: a recent file opens through the host; a folder of a typed path continues the path", async () => {
  const host = {
    search_apps: () => [],
    calculate: () => ({ result: null }),
    search_files: ({ query }) =>
      query === "budget" ? [{ path: "/home/ann/budget.ods", name: "budget.ods", directory: false }]
      : query === "~/Doc" ? [{ path: "/home/ann/Documents", name: "Documents", directory: true }]
      : [],
    open_file: () => null,
  };
  const t = await open({ host });
  await t.type("budget");
  assert.match(t.texts()[0], /^Search .* for budget$/);
  await moveTo(t, "budget.ods/home/ann/");
  t.key("Enter");
  await flush();
  assert.deepEqual(t.page.calls.filter((c) => c.command === "open_file").map((c) => ({ ...c.args })), [{ path: "/home/ann/budget.ods" }]);

  t.input.focus();
  await t.type("~/Doc");
  await moveTo(t, "Documents//home/ann/");
  t.key("Enter");
  await flush();
  assert.equal(t.input.value, "~/Documents/");
  assert.deepEqual(t.page.calls.filter((c) => c.command === "search_files").map((c) => c.args.query).at(-1), "~/Documents/");
  assert.equal(t.page.calls.filter((c) => c.command === "open_file").length, 1, "a folder is not opened");
});

test("files: Shift+Enter on a file's row, or the folder button at its end, shows the file in its folder", async () => {
  let refuse = false;
  const host = {
    search_apps: () => [],
    calculate: () => ({ result: null }),
    search_files: ({ query }) => (query === "budget" ? [{ path: "/home/ann/budget.ods", name: "budget.ods", directory: false }] : []),
    open_file: () => null,
    show_in_folder: () => {
      if (refuse) throw "chemin de fichier invalide";
      return null;
    },
  };
  const t = await open({ host });
  const shown = () => t.page.calls.filter((c) => c.command === "show_in_folder").map((c) => c.args.path);
  const opened = () => t.page.calls.filter((c) => c.command === "open_file").length;
  const searched = () => t.page.calls.filter((c) => c.command === "open_url").length;
  const shiftEnter = (init = {}) => t.input.dispatchEvent(t.page.event("keydown", { key: "Enter", shiftKey: true, ...init }));
  await t.type("budget");
  const button = t.drop.querySelector(".result-file .result-show-folder");
  assert.equal(button.getAttribute("aria-label"), "Show in folder");
  assert.equal(button.title, "Show in folder (Shift+Enter)");
  assert.equal(button.tabIndex, -1, "Tab stays with the box and the panel's controls");

  // On the web row Shift+Enter is Enter.
  shiftEnter();
  await flush();
  assert.equal(searched(), 1);
  assert.deepEqual(shown(), []);

  t.input.focus();
  await t.type("budget");
  await moveTo(t, "budget.ods/home/ann/");
  shiftEnter({ repeat: true });
  await flush();
  assert.deepEqual(shown(), [], "a held Enter's repeats do nothing");
  shiftEnter();
  await flush();
  assert.deepEqual(shown(), ["/home/ann/budget.ods"]);
  assert.equal(opened(), 0, "shown, not opened");
  assert.ok(t.drop.classList.contains("hidden"), "the panel closes");

  t.input.focus();
  await t.type("budget");
  t.drop.querySelector(".result-file .result-show-folder").dispatchEvent(t.page.event("click"));
  await flush();
  assert.deepEqual(shown(), ["/home/ann/budget.ods", "/home/ann/budget.ods"]);
  assert.equal(opened(), 0, "the button's click is not the row's");

  // A refusal says why.
  refuse = true;
  t.input.focus();
  await t.type("budget");
  await moveTo(t, "budget.ods/home/ann/");
  shiftEnter();
  await flush();
  assert.equal(t.page.$("toast").textContent, "budget.ods — chemin de fichier invalide");
  // Plain Enter still opens it.
  t.input.focus();
  await t.type("budget");
  await moveTo(t, "budget.ods/home/ann/");
  t.key("Enter");
  await flush();
  assert.equal(opened(), 1);
});

test("files: a typed local path that names a file or folder puts its row first, and Enter never sends a path to the web", async () => {
  const report = { path: "/home/ann/Documents/report-final.txt", name: "report-final.txt", directory: false };
  const host = {
    search_apps: () => [],
    calculate: () => ({ result: null }),
    search_files: ({ query }) =>
      query === "~/Documents/report-final.txt" ? [{ path: "/home/ann/Documents/report-final.txt.bak", name: "report-final.txt.bak", directory: false }, report]
      : query === "/home/ann/Documents" ? [{ path: "/home/ann/Documents/a.txt", name: "a.txt", directory: false }, { path: "/home/ann/Documents", name: "Documents", directory: true }]
      : query === "~/Docu" ? [{ path: "/home/ann/Documents", name: "Documents", directory: true }]
      : [],
    open_file: () => null,
  };
  const t = await open({ host, store: { "zb-lang": "en" } });
  const files = () => t.page.calls.filter((c) => c.command === "open_file").map((c) => c.args.path);
  const cases = [
    // [typed, first row, what Enter does: a file opened, the box's new text, or a toast]
    ["~/Documents/report-final.txt", "report-final.txt/home/ann/Documents/", { opened: report.path }],
    ["/home/ann/Documents", "Documents//home/ann/", { box: "/home/ann/Documents/" }],
    ["~/Docu", null, { box: "~/Documents/" }],
    ["~/nothing/here", null, { toast: "No file or folder at this location." }],
  ];
  for (const [typed, first, does] of cases) {
    t.input.focus();
    await t.type(typed);
    if (first) assert.equal(t.texts()[0], first, typed);
    assert.ok(!/^Search /.test(t.texts()[t.active()] || ""), `${typed}: the web row is not the one Enter acts on`);
    const before = files().length;
    t.key("Enter");
    await flush();
    if (does.opened) assert.deepEqual(files().slice(before), [does.opened], typed);
    if (does.box) assert.equal(t.input.value, does.box, typed);
    if (does.toast) assert.equal(t.page.$("toast").textContent, does.toast, typed);
    assert.deepEqual(t.opened(), [], `${typed}: nothing went to a web site`);
  }
  // Arrowed to the web row by hand, Enter still sends no path away; a click on it is the
  // person's own choice.
  await t.type("~/nothing/here");
  await moveTo(t, "Search Google for ~/nothing/here");
  t.key("Enter");
  await flush();
  assert.deepEqual(t.opened(), []);
  t.rows()[t.active()].dispatchEvent(t.page.event("mousemove"));
  t.rows()[t.active()].click();
  await flush();
  assert.deepEqual(t.opened(), ["https://www.google.com/search?q=~%2Fnothing%2Fhere"]);
});
