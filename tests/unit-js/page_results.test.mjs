import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { loadPage, flush } from "./page_loader.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const I18N = fs.readFileSync(path.resolve(here, "../../src/i18n.js"), "utf8");
const APPS = [
  { id: "a.desktop", name: "Calc A", icon: "data:image/png;base64,QQ==" },
  { id: "b.desktop", name: "Calc B", icon: "" },
  { id: "c.desktop", name: "Calc C", icon: "javascript:alert(1)" },
  { id: 7, name: "no id" },
  { id: "d.desktop", name: "Calc D", icon: "" },
  { id: "e.desktop", name: "Calc E", icon: "" },
];

async function open(opts = {}) {
  const page = await loadPage({
    i18n: I18N,
    store: { "zb-history": JSON.stringify(["calc tips", "london", "Calcutta", "paris"]) },
    host: { search_apps: () => APPS, ...(opts.host || {}) },
    ...opts,
  });
  const input = page.$("search-input");
  const drop = page.$("search-history");
  const key = (k, init = {}) => input.dispatchEvent(page.event("keydown", { key: k, ...init }));
  const type = async (text) => {
    input.value = text;
    input.dispatchEvent(page.event("input"));
    await flush();
  };
  const rows = () => [...drop.querySelectorAll('[role="option"]')].map((r) => r.textContent);
  const active = () => input.getAttribute("aria-activedescendant");
  return { page, input, drop, key, type, rows, active };
}

test("rows: the web search, at most four applications with safe icons, then the history containing the text", async () => {
  const { page, input, drop, type, rows, active } = await open();
  input.focus();
  await type("  CALC ");
  assert.deepEqual(rows(), ["Rechercher CALC sur Google", "Calc A", "Calc B", "Calc C", "Calc D", "calc tips", "Calcutta"]);
  assert.equal(page.calls.filter((c) => c.command === "search_apps").at(-1).args.query, "CALC");
  const icons = [...drop.querySelectorAll(".result-app img")].map((i) => i.getAttribute("src"));
  assert.equal(icons[0], "data:image/png;base64,QQ==");
  assert.ok(icons.slice(1).every((src) => src.startsWith("data:image/svg+xml")), "anything but a PNG data URL gets the generic icon");
  assert.equal(input.getAttribute("role"), "combobox");
  assert.equal(input.getAttribute("aria-expanded"), "true");
  const list = page.$("search-results");
  assert.equal(list.parentElement, drop);
  assert.equal(list.getAttribute("role"), "listbox");
  assert.equal(list.getAttribute("aria-label"), "Résultats de recherche");
  assert.equal(input.getAttribute("aria-controls"), "search-results");
  assert.equal(active(), "result-row-0");
  assert.equal(page.$("result-row-0").getAttribute("aria-selected"), "true");
  assert.equal(drop.querySelectorAll(".history-head").length, 0, "the head belongs to the empty box");
});

test("Enter without moving searches as before; after it the first Down opens the panel and moves to the first application, and Enter starts it", async () => {
  const { page, input, drop, key, type } = await open();
  input.focus();
  await type("calc");
  key("Enter");
  await flush();
  assert.equal(page.calls.at(-1).args.url, "https://www.google.com/search?q=calc");
  assert.ok(drop.classList.contains("hidden"));

  // At once, before any answer: the arrow that opens the panel moves too.
  key("ArrowDown");
  key("Enter");
  await flush();
  assert.deepEqual(JSON.parse(JSON.stringify(page.calls.filter((c) => c.command === "launch_app").map((c) => c.args))), [{ id: "a.desktop" }]);
  assert.ok(drop.classList.contains("hidden"));
});

test("Down and Up wrap; hovering highlights; a click acts", async () => {
  const { page, input, drop, key, type, active } = await open();
  input.focus();
  await type("calc");
  key("ArrowUp");
  assert.equal(active(), "result-row-6", "up from the first row is the last");
  key("ArrowDown");
  assert.equal(active(), "result-row-0");
  const rows = [...drop.querySelectorAll('[role="option"]')];
  rows[2].dispatchEvent(page.event("mousemove"));
  assert.equal(active(), "result-row-2");
  assert.ok(rows[2].classList.contains("active"));
  rows[6].dispatchEvent(page.event("mousemove"));
  rows[6].click();
  await flush();
  assert.equal(page.calls.at(-1).args.url, "https://www.google.com/search?q=Calcutta");
  assert.equal(input.value, "Calcutta");
});

test("a row that came under a resting pointer is highlighted by a click, not acted on; the row aimed at acts", async () => {
  const { page, input, drop, type, active } = await open();
  input.focus();
  await type("calc");
  const optionRows = () => [...drop.querySelectorAll('[role="option"]')];
  optionRows()[1].dispatchEvent(page.event("mousemove")); // the pointer rests on "Calc A"
  page.module("results.js").renderResults(); // the panel drawn again, the pointer not moved
  await flush();
  const launched = () => page.calls.filter((c) => c.command === "launch_app").map((c) => c.args.id);
  optionRows()[2].click(); // "Calc B" is not what the pointer was aimed at
  await flush();
  assert.deepEqual(launched(), []);
  assert.equal(active(), "result-row-2");
  optionRows()[2].click(); // a second click means it
  await flush();
  assert.deepEqual(launched(), ["b.desktop"]);

  input.focus();
  await type("calc");
  optionRows()[1].dispatchEvent(page.event("mousemove"));
  page.module("results.js").renderResults();
  await flush();
  optionRows()[1].click(); // the same row still under the pointer
  await flush();
  assert.deepEqual(launched(), ["b.desktop", "a.desktop"]);
});

test("empty box: the whole history; Down, Down, Enter searches the second entry", async () => {
  const { page, input, drop, key, rows, active } = await open();
  input.focus();
  await flush();
  assert.equal(drop.querySelectorAll(".history-clear").length, 1);
  assert.deepEqual(rows(), ["calc tips", "london", "Calcutta", "paris"]);
  assert.equal(active(), null);
  assert.equal(page.calls.filter((c) => c.command === "search_apps").length, 0, "no application search for nothing");
  key("ArrowDown");
  key("ArrowDown");
  key("Enter");
  await flush();
  assert.equal(page.calls.at(-1).args.url, "https://www.google.com/search?q=london");
  assert.deepEqual(JSON.parse(page.storage.getItem("zb-history")), ["london", "calc tips", "Calcutta", "paris"]);
});

test("Shift+Delete removes the highlighted history entry from the store, and nothing else", async () => {
  const { page, input, key, type, rows, active } = await open();
  input.focus();
  await flush();
  key("ArrowDown");
  key("ArrowDown");
  key("Delete"); // without Shift: the box's own key
  assert.equal(JSON.parse(page.storage.getItem("zb-history")).length, 4);
  key("Delete", { shiftKey: true });
  assert.deepEqual(JSON.parse(page.storage.getItem("zb-history")), ["calc tips", "Calcutta", "paris"]);
  assert.deepEqual(rows(), ["calc tips", "Calcutta", "paris"]);
  assert.equal(active(), "result-row-1", "the highlight stays at its place");
  // On the web row and on an application row it does nothing.
  await type("calc");
  key("Delete", { shiftKey: true });
  key("ArrowDown");
  key("Delete", { shiftKey: true });
  assert.deepEqual(JSON.parse(page.storage.getItem("zb-history")), ["calc tips", "Calcutta", "paris"]);
});

test("an input method's Enter never acts", async () => {
  const { page, input, key, type } = await open();
  input.focus();
  await type("calc");
  const before = page.calls.length;
  key("Enter", { isComposing: true });
  key("Enter", { keyCode: 229 });
  key("ArrowDown", { isComposing: true });
  await flush();
  assert.equal(page.calls.length, before);
  assert.equal(input.getAttribute("aria-activedescendant"), "result-row-0");
});

test("Escape closes the panel, a second Escape leaves the box", async () => {
  const { page, input, drop, key, type } = await open();
  input.focus();
  await type("calc");
  key("Escape");
  assert.ok(drop.classList.contains("hidden"));
  assert.equal(input.getAttribute("aria-expanded"), "false");
  assert.equal(page.focused(input), true);
  key("Escape");
  assert.equal(page.focused(input), false);
});

test("an answer for an older text is dropped", async () => {
  const pending = [];
  const { input, type, rows } = await open({
    host: { search_apps: ({ query }) => new Promise((resolve) => pending.push([query, resolve])) },
  });
  input.focus();
  await type("ca");
  await type("cal");
  const [[, first], [, second]] = pending;
  second([{ id: "new.desktop", name: "Calendar", icon: "" }]);
  await flush();
  first([{ id: "old.desktop", name: "Camera", icon: "" }]);
  await flush();
  assert.deepEqual(rows().slice(0, 2), ["Rechercher cal sur Google", "Calendar"]);
});

test("the window grows for the panel, the strip goes to the bottom when it opens upward, and goes back on close", async () => {
  const { page, input, drop, key, type } = await open({ host: { search_apps: () => [], open_results: () => ({ direction: "up", height: 200 }) } });
  // Laid out below the strip before the host's first answer: the reach from the strip's edge to
  // the panel's far edge, which the host cuts the window to.
  page.layout(drop, { rect: { left: 120.4, width: 559.5, top: 58, height: 180.2 } });
  input.focus();
  await type("x");
  const asked = JSON.parse(JSON.stringify(page.calls.filter((c) => c.command === "open_results").at(0).args));
  assert.deepEqual(asked, { x: 120, width: 560, height: 175 });
  assert.ok(page.doc.documentElement.classList.contains("results-up"));
  key("Escape");
  await flush();
  assert.equal(page.calls.at(-1).command, "close_results");
  assert.equal(page.doc.documentElement.classList.contains("results-up"), false);
});

test("above a bottom bar the page is laid out upward before the window is asked to grow", async () => {
  let doc = null;
  const upWhenAsked = [];
  const { page, input, drop, type } = await open({
    host: {
      search_apps: () => [],
      results_room: () => ({ direction: "up", height: 480 }),
      open_results: () => {
        upWhenAsked.push(doc.documentElement.classList.contains("results-up"));
        return { direction: "up", height: 480 };
      },
    },
  });
  doc = page.doc;
  // The strip at the window's bottom, the panel laid out above it.
  page.layout(doc.querySelector(".bar"), { rect: { top: 416, height: 64 } });
  page.layout(drop, { rect: { left: 120, width: 560, top: 230, height: 180 } });
  input.focus();
  await type("x");
  const commands = page.commands().filter((c) => c === "results_room" || c === "open_results");
  assert.equal(commands[0], "results_room");
  assert.deepEqual(upWhenAsked.slice(0, 1), [true], "the first growth is asked with the page already upward");
  assert.equal(page.calls.find((c) => c.command === "open_results").args.height, 186);
});

test("the settings or the picker opened while the panel is on its way: the panel gives the window back and asks no growth", async () => {
  for (const button of ["settings-btn", "site-current"]) {
    const rooms = [];
    const { page, input, drop } = await open({
      host: {
        search_apps: () => [],
        results_room: () => new Promise((resolve) => rooms.push(resolve)),
        open_results: () => ({ direction: "down", height: 300 }),
      },
    });
    page.layout(drop, { rect: { left: 120, width: 560, top: 70, height: 180 } });
    input.focus();
    await flush();
    page.$(button).click();
    await flush();
    rooms.forEach((resolve) => resolve({ direction: "down", height: 480 }));
    await flush();
    assert.ok(page.commands().includes("set_ui_mode"), button);
    assert.equal(page.commands().filter((c) => c === "open_results").length, 0, `${button}: no growth under a panel`);
  }
});

test("shortcut form: the program field offers installed applications; choosing one stores its id as the program", async () => {
  const { page } = await open({
    store: {},
    host: {
      search_apps: () => [
        { id: "org.example.Calc.desktop", name: "Calc", icon: "" },
        { id: "x".repeat(60) + ".desktop", name: "Too long", icon: "" },
      ],
    },
  });
  const field = page.$("shortcut-app");
  field.value = "cal";
  field.dispatchEvent(page.event("input"));
  await flush();
  const box = page.$("shortcut-app-matches");
  assert.equal(box.classList.contains("hidden"), false);
  const offers = [...box.querySelectorAll(".app-match")];
  assert.deepEqual(offers.map((b) => b.querySelector("span").textContent), ["Calc"], "an id the shortcut rule refuses is not offered");
  offers[0].click();
  assert.equal(field.value, "org.example.Calc.desktop");
  assert.equal(page.$("shortcut-name").value, "Calc");
  assert.ok(box.classList.contains("hidden"));
  page.$("add-shortcut-btn").click();
  await flush();
  const stored = JSON.parse(page.storage.getItem("zb-custom-apps"));
  assert.equal(stored.length, 1);
  assert.equal(stored[0].app, "org.example.Calc.desktop");
  assert.equal(stored[0].name, "Calc");
  await flush();
  page.$("apps").querySelector(".app-btn-custom").click();
  await flush();
  assert.equal(page.calls.at(-1).command, "open_app");
  assert.equal(page.calls.at(-1).args.appName, "org.example.Calc.desktop");
});

test("a panel opened upward leaves the settings panel the bar's own place to come back to", async () => {
  const { page, input, drop, type } = await open({
    host: { search_apps: () => [], open_results: () => ({ direction: "up", height: 200, barX: 60, barY: 1016 }) },
    window: { pos: { x: 90, y: 1224 }, scale: 1.5 }, // the grown window's corner, in physical pixels
  });
  drop.getBoundingClientRect = () => ({ left: 100, width: 500 });
  Object.defineProperty(drop, "offsetHeight", { value: 180 });
  input.focus();
  await type("x");
  page.$("settings-btn").click();
  await flush();
  // The settings take the grown window as it is: shrinking it first would show the bar between.
  assert.equal(page.commands().includes("close_results"), false);
  assert.ok(page.commands().includes("set_ui_mode"));
  page.$("modal-close").click();
  await flush();
  const back = page.calls.filter((c) => c.command === "restore_bar").at(-1);
  assert.equal(back.args.x, 60);
  assert.equal(back.args.y, 1016);
});

test("another window taking the focus closes the panel after the same delay as a blur of the box", async () => {
  const { page, input, drop, type } = await open();
  input.focus();
  await type("calc");
  page.windowEvent("blur");
  await page.clock.advance(179);
  assert.equal(drop.classList.contains("hidden"), false);
  await page.clock.advance(1);
  assert.ok(drop.classList.contains("hidden"));
});

test("the list holds options only: the history's head and its empty text lie outside it, and clear is reached by Tab", async () => {
  const { page, input, drop } = await open({ store: {} });
  input.focus();
  await flush();
  const list = page.$("search-results");
  assert.deepEqual([...list.children].map((c) => c.getAttribute("role")), []);
  assert.equal(drop.querySelector(".history-head").closest('[role="listbox"]'), null);
  assert.equal(drop.querySelector(".history-empty").closest('[role="listbox"]'), null);
  page.storage.setItem("zb-history", JSON.stringify(["one", "two"]));
  input.blur();
  await page.clock.advance(200);
  input.focus();
  await flush();
  assert.deepEqual([...page.$("search-results").children].map((c) => c.getAttribute("role")), ["option", "option"]);
  const clear = drop.querySelector(".history-clear");
  assert.notEqual(clear.tabIndex, -1, "the clear button is in the Tab order");
  // Tab moves the focus from the box to the button: the panel stays open.
  input.dispatchEvent(page.event("blur", { relatedTarget: clear, bubbles: false }));
  clear.focus();
  await page.clock.advance(500);
  assert.equal(drop.classList.contains("hidden"), false);
  clear.click();
  await flush();
  assert.equal(page.storage.getItem("zb-history"), null);
  assert.equal(page.focused(input), true, "the focus goes back to the box");
  assert.equal(drop.classList.contains("hidden"), false);
  // Leaving the panel for elsewhere closes it.
  page.$("search-history").querySelector(".history-clear").focus();
  page.$("settings-btn").focus();
  await page.clock.advance(200);
  assert.ok(drop.classList.contains("hidden"));
});

test("above the bar the arrows follow the rows as seen: Up leaves the row nearest the box for the next", async () => {
  const { page, input, type, key, active } = await open({ host: { search_apps: () => APPS, open_results: () => ({ direction: "up", height: 300 }) } });
  input.focus();
  await type("calc");
  assert.ok(page.doc.documentElement.classList.contains("results-up"));
  assert.equal(active(), "result-row-0");
  key("ArrowUp");
  assert.equal(active(), "result-row-1");
  key("ArrowDown");
  key("ArrowDown");
  assert.equal(active(), "result-row-6", "down from the nearest row wraps to the farthest");
});

test("while typing the panel holds still: one open_results per keystroke at most, after the answers are in", async () => {
  const pending = [];
  const { page, input, drop, rows } = await open({
    host: {
      search_apps: ({ query }) => new Promise((resolve) => pending.push([query, resolve])),
      open_results: () => ({ direction: "down", height: 300 }),
    },
  });
  let height = 100;
  drop.getBoundingClientRect = () => ({ left: 100, width: 500, top: 64, bottom: 64 + height, height });
  const fits = () => page.calls.filter((c) => c.command === "open_results").length;
  input.focus();
  await flush();
  assert.equal(fits(), 1, "the empty box's panel is fitted once");
  const counts = [];
  for (const text of ["c", "ca", "cal", "calc"]) {
    const before = fits();
    input.value = text;
    input.dispatchEvent(page.event("input"));
    await flush();
    assert.equal(fits(), before, `${text}: nothing asked before the answer`);
    // Until the answer, the last rows that still match stay, and the panel keeps its height.
    if (text !== "c") assert.deepEqual(rows().slice(1, 3), ["Calc A", "Calc B"], text);
    assert.equal(drop.style.minHeight, text === "c" ? "100px" : `${height}px`);
    const busy = () => page.$("search-results").getAttribute("aria-busy");
    assert.equal(busy(), "true", `${text}: the list says rows may still change`);
    height = 180;
    pending.at(-1)[1](APPS);
    await flush();
    counts.push(fits() - before);
    assert.equal(drop.style.minHeight, "", "released once the answer is in");
    assert.equal(busy(), "false", `${text}: settled`);
  }
  assert.deepEqual(counts, [1, 0, 0, 0], "a panel drawn alike asks the host nothing");
  // A slow answer: the panel shows what it has after the longest wait, once.
  const before = fits();
  input.value = "calcu";
  input.dispatchEvent(page.event("input"));
  await page.clock.advance(699);
  height = 90;
  assert.equal(fits(), before);
  await page.clock.advance(1);
  assert.equal(fits(), before + 1);
});

test("an input method's pre-edit text starts no search; its end does", async () => {
  const { page, input } = await open();
  input.focus();
  await flush();
  const asked = () => page.calls.filter((c) => c.command === "search_apps").length;
  input.value = "ｋ";
  input.dispatchEvent(page.event("input", { isComposing: true }));
  input.value = "か";
  input.dispatchEvent(page.event("input", { isComposing: true }));
  await flush();
  assert.equal(asked(), 0);
  input.dispatchEvent(page.event("compositionend", { data: "か" }));
  await flush();
  assert.equal(asked(), 1);
  assert.equal(page.calls.filter((c) => c.command === "search_apps")[0].args.query, "か");
});

test("the host's known refusals are shown in the page's language, other texts as they stand", async () => {
  const cases = [
    ["en", "url invalide", "Search / open — This address cannot be opened."],
    ["de", "protocole non autorisé", "Suchen / öffnen — Diese Adresse kann nicht geöffnet werden."],
    ["ja", "trop d'appels à la suite, réessayez dans un instant", "検索 / 開く — 要求が続きすぎています。しばらくしてからもう一度お試しください。"],
    ["en", "Operation not permitted (os error 1)", "Search / open — Operation not permitted (os error 1)"],
  ];
  for (const [lang, refusal, want] of cases) {
    const { page, input, key, type } = await open({ store: { "zb-lang": lang }, host: { open_url: () => { throw refusal; } } });
    input.focus();
    await type("x");
    key("Enter");
    await flush();
    assert.equal(page.$("toast").textContent, want, refusal);
  }
  const { page, input, key, type } = await open({ store: { "zb-lang": "en" }, host: { search_apps: () => APPS, launch_app: () => { throw "application introuvable"; } } });
  input.focus();
  await type("calc");
  key("ArrowDown");
  key("Enter");
  await flush();
  assert.equal(page.$("toast").textContent, "Calc A — Application not found.");
});

test("the panel keeps within the height the host allows and scrolls its rows", async () => {
  const { page, input, drop, type } = await open({ host: { search_apps: () => APPS, open_results: () => ({ direction: "down", height: 150 }) } });
  drop.getBoundingClientRect = () => ({ left: 100, width: 500, top: 72, bottom: 324, height: 252 });
  input.focus();
  await type("calc");
  // 150 from the strip's edge, less the 8 between the strip and the panel.
  assert.equal(drop.style.maxHeight, "142px");
  assert.equal(page.calls.filter((c) => c.command === "open_results")[0].args.height, 260);
  input.dispatchEvent(page.event("keydown", { key: "Escape" }));
  assert.equal(drop.style.maxHeight, "", "a new opening asks again");
});

test("an application named exactly the text is the first row and Enter starts it; its beginning leaves Enter to the web", async () => {
  const apps = [{ id: "calc-b.desktop", name: "Calc B", icon: "" }, { id: "term.desktop", name: "Terminal", icon: "" }];
  const { page, input, key, type, rows, active } = await open({
    // The host ranks: a name that is the text goes above the web search.
    host: {
      search_apps: ({ query }) => apps.filter((a) => a.name.toLowerCase().includes(query.toLowerCase())).map((a) => {
        const exact = a.name.toLowerCase() === query.toLowerCase();
        return { ...a, rank: { score: exact ? 4e7 : 2e6, aboveWeb: exact, choiceKey: "app:" + a.id } };
      }),
    },
  });
  const launched = () => page.calls.filter((c) => c.command === "launch_app").map((c) => c.args.id);
  const searched = () => page.calls.filter((c) => c.command === "open_url").map((c) => c.args.url);
  input.focus();
  await type("termin");
  assert.deepEqual(rows(), ["Rechercher termin sur Google", "Terminal"]);
  key("Enter");
  await flush();
  assert.deepEqual(searched(), ["https://www.google.com/search?q=termin"]);
  assert.deepEqual(launched(), []);

  await type("TERMINAL");
  assert.deepEqual(rows(), ["Terminal", "Rechercher TERMINAL sur Google"]);
  assert.equal(active(), "result-row-0");
  key("Enter");
  await flush();
  assert.deepEqual(launched(), ["term.desktop"]);
  assert.equal(searched().length, 1, "no second web search");
});

test("the highlight follows the first row when an application's answer puts it above the web search", async () => {
  const pending = [];
  const { page, input, key, type, rows, active } = await open({
    host: { search_apps: ({ query }) => new Promise((resolve) => pending.push([query, resolve])) },
  });
  input.focus();
  await type("calc b");
  // The panel holds at most this long for the answer, then shows the web search highlighted.
  await page.clock.advance(700);
  assert.deepEqual(rows(), ["Rechercher calc b sur Google"]);
  assert.equal(active(), "result-row-0");
  pending.at(-1)[1]([{ id: "b.desktop", name: "Calc B", icon: "", rank: { score: 4e7, aboveWeb: true, choiceKey: "app:b.desktop" } }]);
  await flush();
  assert.deepEqual(rows(), ["Calc B", "Rechercher calc b sur Google"]);
  assert.equal(active(), "result-row-0", "Enter starts what the panel shows first");

  // A highlight the person moved stays on its row when the answer comes.
  await type("calc a");
  await page.clock.advance(700);
  key("ArrowDown");
  const chosen = page.$(active()).textContent;
  pending.at(-1)[1]([{ id: "a.desktop", name: "Calc A", icon: "", rank: { score: 4e7, aboveWeb: true, choiceKey: "app:a.desktop" } }]);
  await flush();
  assert.equal(chosen, "Rechercher calc a sur Google");
  assert.deepEqual(rows(), ["Calc A", chosen]);
  assert.equal(active(), "result-row-1");
});

test("a row chosen tells the host under its choice key and the text; clearing the history forgets the choices", async () => {
  const { page, input, key, type, rows, active } = await open({
    host: {
      search_apps: () => [{ id: "b.desktop", name: "Calc B", icon: "", rank: { score: 2e6, aboveWeb: false, choiceKey: "app:b.desktop" } },
        { id: "x.desktop", name: "Unranked", icon: "" }],
      record_choice: () => null,
      forget_choices: () => null,
    },
  });
  const recorded = () => page.calls.filter((c) => c.command === "record_choice").map((c) => ({ ...c.args }));
  input.focus();
  await type("calc");
  assert.deepEqual(rows().slice(0, 3), ["Rechercher calc sur Google", "Calc B", "Unranked"], "a ranked row before one without a rank");
  key("ArrowDown");
  assert.equal(active(), "result-row-1");
  key("Enter");
  await flush();
  assert.deepEqual(recorded(), [{ text: "calc", key: "app:b.desktop" }]);
  assert.deepEqual(page.calls.filter((c) => c.command === "launch_app").map((c) => c.args.id), ["b.desktop"]);

  input.focus();
  await type("paris");
  key("Enter");
  await flush();
  assert.deepEqual(recorded().at(-1), { text: "paris", key: "web" }, "the web search is a choice too");

  input.focus();
  await type("calc");
  key("ArrowDown");
  key("ArrowDown");
  key("Enter");
  await flush();
  assert.equal(recorded().length, 2, "a row without a rank is not learnt");

  assert.equal(page.calls.filter((c) => c.command === "forget_choices").length, 0);
  input.focus();
  await type("");
  page.$("search-history").querySelector(".history-clear").click();
  await flush();
  assert.equal(page.calls.filter((c) => c.command === "forget_choices").length, 1);
});

test("an application found by one of its own actions' names shows the action, and Enter starts that action", async () => {
  const firefox = { id: "firefox-esr.desktop", name: "Firefox ESR", icon: "",
    actions: [{ id: "new-window", name: "New Window" }, { id: "new-private-window", name: "New Private Window" }] };
  const { page, input, key, type, rows } = await open({
    host: {
      search_apps: ({ query }) => [query === "firefox" ? { ...firefox, rank: { score: 2e6, aboveWeb: false, choiceKey: "app:firefox-esr.desktop" } }
        : { ...firefox, action: "new-private-window", rank: { score: 2e6, aboveWeb: false, choiceKey: "app:firefox-esr.desktop#new-private-window" } }],
      launch_app_action: () => null,
      record_choice: () => null,
    },
  });
  input.focus();
  await type("private window");
  assert.equal(rows()[1], "Firefox ESRNew Private Window");
  key("ArrowDown");
  key("Enter");
  await flush();
  assert.deepEqual(page.calls.filter((c) => c.command === "launch_app_action").map((c) => ({ ...c.args })),
    [{ id: "firefox-esr.desktop", action: "new-private-window" }]);
  assert.equal(page.calls.filter((c) => c.command === "launch_app").length, 0);
  input.focus();
  await type("firefox");
  assert.equal(rows()[1], "Firefox ESR", "found by its own name: the application itself");
});

test("after a search a click in the box that kept the focus opens the panel again; a click on another box's spot does not", async () => {
  const { page, input, drop, key, type, rows } = await open();
  input.focus();
  await type("paris");
  key("Enter");
  await flush();
  assert.ok(drop.classList.contains("hidden"));
  assert.equal(page.doc.activeElement, input, "the box keeps the focus after the search");
  input.click();
  await flush();
  assert.equal(drop.classList.contains("hidden"), false);
  assert.equal(rows()[0], "Rechercher paris sur Google");
  const searches = page.calls.filter((c) => c.command === "open_url").length;
  input.click();
  await flush();
  assert.equal(page.calls.filter((c) => c.command === "open_url").length, searches, "a click only opens the panel");
  assert.equal(drop.classList.contains("hidden"), false);
});
