// What the person reads and the states shown: the start language, the theme in use, a custom
// engine edited in place, each history row's remove button and an undoable clearing, the
// picker's selected site and keywords, and where the bar's toast goes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { loadPage, flush } from "./page_loader.mjs";

const I18N_SOURCE = readFileSync(new URL("../../src/i18n.js", import.meta.url), "utf8");
const history = (page) => JSON.parse(page.storage.getItem("zb-history"));
const engines = (page) => JSON.parse(page.storage.getItem("zb-custom-engines"));

test("the first start follows the desktop's language where the catalogue has it; a stored choice wins", async () => {
  const cases = [
    { name: "a known desktop language", desktop: "de", stored: undefined, want: "de" },
    { name: "Arabic", desktop: "ar", stored: undefined, want: "ar" },
    { name: "no desktop language", desktop: "", stored: undefined, want: "fr" },
    { name: "a language the catalogue lacks", desktop: "sv", stored: undefined, want: "fr" },
    { name: "a name that is no language", desktop: "__proto__", stored: undefined, want: "fr" },
    { name: "a host that names none", desktop: undefined, stored: undefined, want: "fr" },
    { name: "the stored choice over the desktop", desktop: "de", stored: "ja", want: "ja" },
    { name: "French stored over the desktop", desktop: "en", stored: "fr", want: "fr" },
  ];
  for (const c of cases) {
    const page = await loadPage({
      i18n: I18N_SOURCE,
      desktopLanguage: c.desktop,
      store: c.stored === undefined ? {} : { "zb-lang": c.stored },
    });
    assert.equal(page.run("lang"), c.want, c.name);
    assert.equal(page.$("search-input").placeholder, page.run(`t("search.placeholder", ${JSON.stringify(c.want)})`), c.name);
    assert.equal(page.storage.getItem("zb-lang"), c.stored === undefined ? null : c.stored, `${c.name}: nothing stored for the person`);
  }
});

test("the splash shows the stored language, else the desktop's, else French", async () => {
  const { Window } = await import("happy-dom");
  const html = readFileSync(new URL("../../src/splash.html", import.meta.url), "utf8");
  const inline = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1]);
  const cases = [
    [{ desktopLanguage: "de" }, null, "Wird geladen", "ZIBREL — Alle Rechte vorbehalten"],
    [{ desktopLanguage: "de" }, "en", "Loading", null],
    [{ desktopLanguage: "sv" }, null, "Chargement en cours", null],
    [{}, null, "Chargement en cours", null],
  ];
  for (const [bridge, stored, loading, rights] of cases) {
    const window = new Window({ url: "https://zibrel.localhost/splash.html" });
    window.document.write(html.replace(/<script\b[^>]*>[\s\S]*?<\/script>/g, ""));
    if (stored) window.localStorage.setItem("zb-lang", stored);
    window.hostBridge = { ...bridge, platform: "linux", invoke: () => Promise.resolve() };
    window.setTimeout = () => 0;
    window.eval(I18N_SOURCE);
    // The first inline script speaks the language; the second is the timed hand-over.
    window.eval(inline[0]);
    const what = JSON.stringify([bridge, stored]);
    assert.equal(window.document.getElementById("splash-loading").textContent, loading, what);
    if (rights) assert.equal(window.document.querySelector(".splash-bottom").textContent, rights, what);
    await window.happyDOM.close();
  }
});

test("the theme buttons show which theme is on, for the eye and as pressed", async () => {
  for (const stored of ["dark", "light"]) {
    const page = await loadPage({ store: { "zb-theme": stored } });
    const state = () => ["theme-dark", "theme-light"].map((id) => [page.$(id).getAttribute("aria-pressed"), page.$(id).classList.contains("active")]);
    assert.deepEqual(state(), stored === "dark" ? [["true", true], ["false", false]] : [["false", false], ["true", true]], stored);
    page.$(stored === "dark" ? "theme-light" : "theme-dark").click();
    assert.deepEqual(state(), stored === "dark" ? [["false", false], ["true", true]] : [["true", true], ["false", false]], stored);
  }
});

test("a custom engine is edited in place: same id, checked like a new one, cancelled without a trace", async () => {
  const store = {
    "zb-custom-engines": JSON.stringify([
      { id: "1", name: "One", url: "https://one.example/?q={q}", keyword: "on" },
      { id: "2", name: "Two", url: "https://two.example/?q={q}", keyword: "tw2" },
    ]),
    "zb-site": "custom:1",
  };
  const page = await loadPage({ store });
  const row = (i) => page.$("engine-list").querySelectorAll(".engine-item")[i];
  const edit = (i) => {
    row(i).querySelector(".engine-edit").click();
    const item = page.$("engine-list").querySelector(".engine-item.editing");
    return {
      item,
      name: item.querySelector(".engine-edit-name"),
      url: item.querySelector(".engine-edit-url"),
      keyword: item.querySelector(".engine-edit-keyword"),
      save: () => item.querySelector(".engine-save").click(),
    };
  };
  const messageIn = (el) => {
    const line = el.parentElement.querySelector(".field-msg");
    return line ? line.textContent : "";
  };

  let form = edit(0);
  assert.deepEqual([form.name.value, form.url.value, form.keyword.value], ["One", "https://one.example/?q={q}", "on"]);
  form.item.querySelector(".engine-cancel").click();
  // Refusals show beside the field and store nothing.
  const before = page.storage.getItem("zb-custom-engines");
  for (const [field, value, message] of [
    ["name", "  ", "Donnez-lui un nom."],
    ["name", "x".repeat(25), "msg.engineNameLong"],
    ["url", "https://one.example/", "L'URL doit contenir {q} et commencer par http(s)://."],
    ["keyword", "TW2", "msg.keywordTaken"],
    ["keyword", "a b", "msg.keywordInvalid"],
  ]) {
    form = edit(0);
    form[field].value = value;
    form.save();
    assert.equal(messageIn(form[field]), message, `${field} ${value}`);
    assert.equal(page.storage.getItem("zb-custom-engines"), before, `${field} ${value}`);
    page.$("engine-list").querySelector(".engine-cancel").click();
  }
  assert.equal(page.$("engine-list").querySelector(".editing"), null, "cancel leaves the editing");

  // Its own keyword stays its own; a new name and address are saved under the same id.
  form = edit(0);
  form.name.value = " One Plus ";
  form.url.value = "https://plus.example/?s={q}";
  form.save();
  assert.deepEqual(engines(page)[0], { id: "1", name: "One Plus", url: "https://plus.example/?s={q}", keyword: "on" });
  assert.equal(page.$("site-current-name").textContent, "One Plus", "the bar names the selected engine anew");
  assert.equal(row(0).querySelector(".engine-name").firstChild.textContent, "One Plus");

  // An emptied keyword is removed; Enter saves too, Escape cancels without closing the panel.
  form = edit(1);
  form.keyword.value = "";
  form.keyword.dispatchEvent(page.event("keydown", { key: "Enter" }));
  assert.deepEqual(engines(page)[1], { id: "2", name: "Two", url: "https://two.example/?q={q}" });
  form = edit(1);
  form.name.value = "Gone";
  form.name.dispatchEvent(page.event("keydown", { key: "Escape" }));
  assert.equal(engines(page)[1].name, "Two");
  assert.equal(page.$("engine-list").querySelector(".editing"), null);

  // An engine deleted meanwhile is not brought back by its open row.
  form = edit(1);
  page.storage.setItem("zb-custom-engines", JSON.stringify([engines(page)[0]]));
  form.save();
  assert.deepEqual(engines(page).map((e) => e.id), ["1"]);
});

test("each history row has its own remove button; it removes only that row and keeps the focus going", async () => {
  const page = await loadPage({ store: { "zb-history": JSON.stringify(["one", { q: "two", site: "youtube" }, "three"]) } });
  const input = page.$("search-input");
  input.focus();
  const buttons = () => [...page.$("search-history").querySelectorAll(".history-item .history-remove")];
  assert.equal(buttons().length, 3);
  assert.equal(buttons()[1].getAttribute("aria-label"), "history.remove — two");
  assert.equal(buttons()[1].type, "button");
  // Tab from the box goes into the panel: the head's clear, then each row's remove button.
  input.dispatchEvent(page.event("keydown", { key: "Tab" }));
  assert.ok(page.focused(page.$("search-history").querySelector(".history-clear")));
  buttons()[1].focus();
  buttons()[1].click();
  assert.deepEqual(history(page), ["one", "three"]);
  assert.equal(page.calls.some((c) => c.command === "open_url"), false, "the row under the button searched nothing");
  assert.ok(page.focused(buttons()[1]), "the focus is on the next row's button");
  assert.equal(buttons()[1].closest(".history-item").querySelector("span").textContent, "three");
  buttons()[1].focus();
  buttons()[1].click();
  assert.ok(page.focused(buttons()[0]), "after the last row the focus goes to the row before it");
  buttons()[0].focus();
  buttons()[0].click();
  assert.ok(page.focused(input), "with no row left it goes back to the box");
  assert.equal(page.$("search-history").classList.contains("hidden"), false, "the panel stays");
});

test("a cleared history comes back with undo for a few seconds, behind any search made since", async () => {
  const page = await loadPage({ store: { "zb-history": JSON.stringify(["one", "two"]) } });
  page.$("search-input").focus();
  const head = () => page.$("search-history").querySelector(".history-head");
  page.$("search-history").querySelector(".history-clear").click();
  assert.equal(page.storage.getItem("zb-history"), null);
  assert.equal(head().querySelector("span").textContent, "history.cleared");
  assert.ok(head().querySelector(".history-undo"));
  page.run('pushHistory("new")');
  head().querySelector(".history-undo").click();
  assert.deepEqual(history(page), ["new", "one", "two"]);
  assert.equal(head().querySelector("span").textContent, "Historique de recherche");

  page.$("search-history").querySelector(".history-clear").click();
  await page.clock.advance(7999);
  assert.ok(head().querySelector(".history-undo"), "still offered");
  await page.clock.advance(1);
  assert.equal(head().querySelector(".history-undo"), null, "the offer goes after its time");
  assert.equal(page.run("historyClearUndoable()"), false);
  page.run("undoClearHistory()");
  assert.equal(page.storage.getItem("zb-history"), null, "nothing comes back after it");

  // Clearing an empty history offers nothing to undo.
  page.$("search-history").querySelector(".history-clear").click();
  assert.equal(head().querySelector(".history-undo"), null);
});

test("the picker marks the selected site and shows each keyword, a custom engine's over a built-in one", async () => {
  const store = {
    "zb-site": "youtube",
    "zb-custom-engines": JSON.stringify([{ id: "7", name: "Mine", url: "https://m.example/?q={q}", keyword: "gh" }]),
  };
  const page = await loadPage({ store });
  page.$("site-current").click();
  await flush();
  const item = (id) => page.$("site-menu").querySelector(`[data-site="${id}"]`);
  const keyword = (id) => item(id).querySelector(".site-kw")?.textContent ?? null;
  const selected = () => [...page.$("site-menu").querySelectorAll(".site-item.selected")].map((i) => [i.dataset.site, i.getAttribute("aria-current")]);
  assert.deepEqual(selected(), [["youtube", "true"]]);
  assert.deepEqual(
    ["google", "youtube", "facebook", "github", "custom:7"].map(keyword),
    ["gg", "yt", null, null, "gh"],
    "no keyword for a site without a query, and github's taken by the custom engine",
  );
  item("bing").click();
  page.$("site-current").click();
  await flush();
  assert.deepEqual(selected(), [["bing", "true"]]);
  assert.equal(item("youtube").getAttribute("aria-current"), null);
});

test("on the bar a toast takes the figures' side and the free stretch before them, no control's; in a panel it is free", async () => {
  const page = await loadPage();
  page.layout(page.$("apps"), { rect: { left: 700, top: 15, width: 200, height: 34 } });
  page.layout(page.doc.querySelector(".stat"), { rect: { left: 1500, top: 15, width: 120, height: 34 } });
  page.layout(page.$("weather"), { rect: { left: 1640, top: 18, width: 70, height: 28 } });
  for (const el of [page.doc.querySelector(".stat"), page.$("weather")]) Object.defineProperty(el, "offsetParent", { get: () => page.doc.body, configurable: true });
  page.run('showToast("Copied", true)');
  const toast = page.$("toast");
  const place = () => [toast.style.right, toast.style.maxWidth, toast.style.top, toast.getAttribute("data-place")];
  // The window is 1860 wide: the toast ends where the weather does and may reach back to 8 px
  // after the launcher.
  assert.deepEqual(place(), ["150px", "802px", "32px", "bar"]);
  assert.ok(page.doc.querySelector(".bar").classList.contains("toasting"));
  await page.clock.advance(3500);
  assert.equal(page.doc.querySelector(".bar").classList.contains("toasting"), false, "the figures come back with the toast gone");

  // With the weather hidden it ends with the processor figures; a launcher reaching them leaves
  // only the figures' own room.
  Object.defineProperty(page.$("weather"), "offsetParent", { get: () => null, configurable: true });
  page.layout(page.$("apps"), { rect: { left: 700, top: 15, width: 900, height: 34 } });
  page.run('showToast("Again", false)');
  assert.deepEqual(place().slice(0, 2), ["240px", "120px"]);

  page.doc.querySelector(".bar").classList.add("hidden-by-modal");
  page.run('showToast("In a panel", false)');
  assert.deepEqual(place(), ["", "", "", null]);
});
