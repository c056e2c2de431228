import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { loadPage, flush } from "./page_loader.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const I18N = fs.readFileSync(path.resolve(here, "../../src/i18n.js"), "utf8");

// A host whose suggestion answers the test releases by hand, in any order.
function suggestionHost(answerFor = (args) => ["s1 " + args.text, "s2 " + args.text]) {
  const pending = [];
  return {
    pending,
    host: {
      search_apps: () => [],
      get_suggestions: (args) =>
        new Promise((resolve, reject) => pending.push({ args: { ...args }, resolve: () => resolve(answerFor(args)), reject })),
    },
  };
}

async function open(opts = {}) {
  const page = await loadPage({ i18n: I18N, ...opts, store: { "zb-lang": "en", "zb-suggest": "on", ...(opts.store || {}) } });
  const input = page.$("search-input");
  const drop = page.$("search-history");
  const type = async (text) => {
    input.value = text;
    input.dispatchEvent(page.event("input"));
    await flush();
  };
  const key = (k) => input.dispatchEvent(page.event("keydown", { key: k }));
  const rows = () => [...drop.querySelectorAll('[role="option"]')].map((r) => r.textContent);
  const asked = () => page.calls.filter((c) => c.command === "get_suggestions").map((c) => ({ ...c.args }));
  const opened = () => page.calls.filter((c) => c.command === "open_url").map((c) => c.args.url);
  input.focus();
  await flush();
  return { page, input, drop, type, key, rows, asked, opened };
}

test("a chip's row carries the site's icon, the plain row the magnifier", async () => {
  const { page, drop, type, key } = await open();
  const firstIcons = () => [...drop.querySelectorAll('[role="option"]')[0].querySelectorAll("img")].map((i) => i.getAttribute("src"));
  await type("@yt cats");
  assert.deepEqual(firstIcons(), ["favicon/youtube.com"]);
  page.$("search-input").setSelectionRange(0, 0);
  key("Backspace");
  await flush();
  assert.deepEqual(firstIcons(), []);
});

test("suggestions: asked 150 ms after the last key, shown after the history, at most five, without repeats", async () => {
  const { pending, host } = suggestionHost(() => ["cat", "cat toys", "cat food", "catnip", "cat toys", "cats", "cat tree", "cat flap", "cat bed"]);
  const { page, type, rows, asked, opened, drop } = await open({ host, store: { "zb-history": JSON.stringify(["Cat Food", "paris"]) } });
  await type("c");
  await page.clock.advance(100);
  await type("ca");
  await page.clock.advance(100);
  await type("cat");
  await page.clock.advance(149);
  assert.deepEqual(asked(), [], "nothing while the keys come");
  await page.clock.advance(1);
  assert.deepEqual(asked(), [{ site: "google", text: "cat" }]);
  pending[0].resolve();
  await flush();
  assert.deepEqual(rows(), ["Search Google for cat", "Cat Food", "cat toys", "catnip", "cats", "cat tree", "cat flap"]);
  assert.equal(drop.querySelectorAll(".result-suggest").length, 5);
  // A click searches the suggestion on its site.
  drop.querySelectorAll(".result-suggest")[1].click();
  await flush();
  assert.equal(opened().at(-1), "https://www.google.com/search?q=catnip");
});

test("a slow answer for an older text never replaces the newer one", async () => {
  const { pending, host } = suggestionHost();
  const { page, type, rows } = await open({ host });
  await type("ab");
  await page.clock.advance(150);
  await type("abc");
  await page.clock.advance(150);
  assert.equal(pending.length, 2);
  pending[1].resolve();
  await flush();
  pending[0].resolve();
  await flush();
  assert.deepEqual(rows(), ["Search Google for abc", "s1 abc", "s2 abc"]);
  // An answer arriving after the box changed is dropped too.
  await type("abcd");
  await page.clock.advance(150);
  await type("abcde");
  pending[2].resolve();
  await flush();
  assert.deepEqual(rows(), ["Search Google for abcde"]);
});

test("a confirmed keyword asks its own site for the words after it; custom engines and other sites ask nothing", async () => {
  const engines = [{ id: "1700000000001", name: "Zed", url: "https://zed.example/?q={q}", keyword: "zz" }];
  const { pending, host } = suggestionHost();
  const { page, type, rows, drop, key, opened } = await open({ host, store: { "zb-custom-engines": JSON.stringify(engines) } });
  const input = page.$("search-input");
  await type("@yt  cats");
  await page.clock.advance(150);
  assert.deepEqual({ ...pending[0].args }, { site: "youtube", text: "cats" });
  pending[0].resolve();
  await flush();
  assert.deepEqual(rows(), ["Search YouTube for cats", "s1 cats", "s2 cats"]);
  key("ArrowDown");
  key("Enter");
  await flush();
  assert.equal(opened().at(-1), "https://www.youtube.com/results?search_query=s1%20cats");
  assert.equal(input.value, "s1 cats", "the box shows the searched text, the chip its site");
  assert.equal(page.$("search-chip-name").textContent, "YouTube");
  input.setSelectionRange(0, 0);
  key("Backspace");
  for (const typed of ["@zz test", "@nf cats"]) {
    input.focus();
    await type(typed);
    await page.clock.advance(150);
    input.setSelectionRange(0, 0);
    key("Backspace");
  }
  // "@nf" names nothing: the text goes to the selected site, which is asked for it as typed.
  assert.deepEqual(pending.slice(1).map((p) => ({ ...p.args })), [{ site: "google", text: "@nf cats" }]);
  assert.equal(drop.querySelectorAll(".result-suggest").length, 0);
});

test("a suggestion row searches its own text on the site that suggested it, never read for a keyword", async () => {
  const { pending, host } = suggestionHost(() => ["gh actions", "so what"]);
  const { page, type, drop, opened } = await open({ host, store: { "zb-site": "google" } });
  await type("so");
  await page.clock.advance(150);
  pending[0].resolve();
  await flush();
  const rows = [...drop.querySelectorAll(".result-suggest")];
  assert.deepEqual(rows.map((r) => r.textContent), ["gh actions", "so what"]);
  rows[0].click();
  await flush();
  assert.equal(opened().at(-1), "https://www.google.com/search?q=gh%20actions");
  assert.equal(page.$("search-chip").classList.contains("hidden"), true);
  assert.deepEqual(JSON.parse(page.storage.getItem("zb-history")), ["gh actions"]);
});

test("a failed request shows no rows and no toast", async () => {
  const { pending, host } = suggestionHost();
  const { page, type, rows } = await open({ host });
  await type("cats");
  await page.clock.advance(150);
  pending[0].reject("http 503 Service Unavailable");
  await flush();
  assert.deepEqual(rows(), ["Search Google for cats"]);
  assert.ok(page.$("toast").classList.contains("hidden") || page.$("toast").textContent === "");
});

test("the switch: off stops every request and hides shown rows; stored beside the other settings", async () => {
  const { pending, host } = suggestionHost();
  const { page, type, rows, asked, key, opened } = await open({ host });
  const box = page.$("suggest-enable");
  assert.equal(box.checked, true);
  await type("cats");
  await page.clock.advance(150);
  pending[0].resolve();
  await flush();
  assert.equal(rows().length, 3);
  page.change(box, false);
  assert.equal(page.storage.getItem("zb-suggest"), "off");
  await type("cats!");
  await page.clock.advance(1000);
  assert.deepEqual(rows(), ["Search Google for cats!"]);
  assert.equal(asked().length, 1);
  key("Enter");
  await flush();
  assert.equal(opened().at(-1), "https://www.google.com/search?q=cats!");

  const again = await open({ host, store: { "zb-suggest": "off" } });
  assert.equal(again.page.$("suggest-enable").checked, false);
  await again.type("dogs");
  await again.page.clock.advance(1000);
  assert.deepEqual(again.asked(), []);
  assert.equal(again.drop.querySelectorAll(".suggest-offer").length, 0, "a no is not asked again");
});

test("consent: without an answer nothing is asked and one row offers them, naming the site; the answer is kept", async () => {
  const { pending, host } = suggestionHost();
  for (const [answer, stored, asks] of [["yes", "on", 1], ["no", "off", 0]]) {
    const { page, type, rows, asked, drop } = await open({ host, store: { "zb-suggest": "" } });
    pending.length = 0;
    assert.equal(page.$("suggest-enable").checked, false, "off until the person says yes");
    await type("ca");
    await page.clock.advance(1000);
    assert.deepEqual(asked(), [], "nothing leaves before the answer");
    const offers = drop.querySelectorAll(".suggest-offer");
    assert.equal(offers.length, 1);
    assert.match(offers[0].textContent, /Suggestions from Google as you type\?/);
    assert.equal(offers[0].getAttribute("role"), "group");
    assert.equal(offers[0].closest('[role="listbox"]'), null, "the offer is no option of the list");
    assert.deepEqual(rows(), ["Search Google for ca"]);
    offers[0].querySelector(".suggest-" + answer).click();
    await flush();
    assert.equal(page.storage.getItem("zb-suggest"), stored, answer);
    assert.equal(page.$("suggest-enable").checked, stored === "on");
    assert.equal(drop.querySelectorAll(".suggest-offer").length, 0, "the offer goes once answered");
    assert.equal(asked().length, asks, answer);
    await type("cat");
    await page.clock.advance(1000);
    assert.equal(asked().length, asks * 2, answer);
    assert.equal(drop.querySelectorAll(".suggest-offer").length, 0);
  }
  // A site without a suggestion service offers nothing.
  const other = await open({ host, store: { "zb-suggest": "", "zb-site": "github" } });
  await other.type("ca");
  assert.equal(other.drop.querySelectorAll(".suggest-offer").length, 0);
});

test("the offer stays the same row while the panel is built again, so a press on yes still clicks it", async () => {
  const { host } = suggestionHost();
  const { page, type, drop } = await open({ host, store: { "zb-suggest": "" } });
  await type("ca");
  await page.clock.advance(1000);
  const shown = drop.querySelector(".suggest-offer");
  await type("cat");
  await page.clock.advance(1000);
  assert.equal(drop.querySelectorAll(".suggest-offer").length, 1);
  assert.equal(drop.querySelector(".suggest-offer"), shown, "the same row, not a new one");
  shown.querySelector(".suggest-yes").click();
  await flush();
  assert.equal(page.storage.getItem("zb-suggest"), "on");
});

test("focusing the box again asks nothing unless the text changed since the last request", async () => {
  const { pending, host } = suggestionHost();
  const { page, type, asked, rows } = await open({ host });
  const input = page.$("search-input");
  await type("cats");
  await page.clock.advance(150);
  pending[0].resolve();
  await flush();
  input.blur();
  await page.clock.advance(500);
  input.focus();
  await page.clock.advance(500);
  assert.equal(asked().length, 1, "the same text is not sent again");
  assert.deepEqual(rows(), ["Search Google for cats", "s1 cats", "s2 cats"], "the last answer is shown again");
  input.blur();
  await page.clock.advance(500);
  input.value = "dogs";
  input.focus();
  await page.clock.advance(500);
  assert.deepEqual(asked().map((a) => a.text), ["cats", "dogs"]);
});

test("custom engine keywords: optional, one word, unique among custom engines whatever the case", async () => {
  const { page } = await open();
  const add = async (name, url, keyword) => {
    page.$("engine-name").value = name;
    page.$("engine-url").value = url;
    page.$("engine-keyword").value = keyword;
    page.$("add-engine-btn").click();
    await flush();
    // The engine form's messages show beside their field or the add button.
    const shown = [...page.$("section-engines").querySelectorAll(".field-msg")].map((m) => m.textContent).join(" ");
    for (const m of page.$("section-engines").querySelectorAll(".field-msg")) m.remove();
    return shown;
  };
  const stored = () => JSON.parse(page.storage.getItem("zb-custom-engines") || "[]");
  assert.equal(await add("Zed", "https://zed.example/?q={q}", " zz "), "Engine added.");
  assert.equal(await add("Plain", "https://plain.example/?q={q}", ""), "Engine added.");
  assert.equal(await add("Twin", "https://twin.example/?q={q}", "ZZ"), "This keyword is already used by another engine.");
  assert.equal(page.$("engine-name").value, "Twin", "a refusal keeps the form");
  for (const bad of ["z z", "a/b", "x".repeat(17)]) {
    assert.match(await add("Bad", "https://bad.example/?q={q}", bad), /^Invalid keyword/, bad);
  }
  // A built-in keyword may be taken: the custom engine then wins.
  assert.equal(await add("Mine", "https://mine.example/?q={q}", "yt"), "Engine added.");
  assert.deepEqual(
    stored().map((e) => [e.name, e.keyword]),
    [["Zed", "zz"], ["Plain", undefined], ["Mine", "yt"]],
  );
  assert.equal(page.$("engine-keyword").value, "");
  const listed = [...page.$("engine-list").querySelectorAll(".engine-kw")].map((k) => k.textContent);
  assert.deepEqual(listed, ["zz", "yt"]);
});
