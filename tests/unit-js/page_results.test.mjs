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
  assert.equal(drop.getAttribute("role"), "listbox");
  assert.equal(active(), "result-row-0");
  assert.equal(page.$("result-row-0").getAttribute("aria-selected"), "true");
  assert.equal(drop.querySelectorAll(".history-head").length, 0, "the head belongs to the empty box");
});

test("Enter without moving searches as before; Down moves to the first application and Enter starts it", async () => {
  const { page, input, drop, key, type } = await open();
  input.focus();
  await type("calc");
  key("Enter");
  await flush();
  assert.equal(page.calls.at(-1).args.url, "https://www.google.com/search?q=calc");
  assert.ok(drop.classList.contains("hidden"));

  key("ArrowDown"); // opens again
  await flush();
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
  rows[6].click();
  await flush();
  assert.equal(page.calls.at(-1).args.url, "https://www.google.com/search?q=Calcutta");
  assert.equal(input.value, "Calcutta");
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
