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
  const page = await loadPage({ i18n: I18N, ...opts, store: { "zb-lang": "en", ...(opts.store || {}) } });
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

test("keywords: the first word and a blank pick the site, whatever its case; anything else searches as typed", async () => {
  const engines = [{ id: "1700000000001", name: "Zed", url: "https://zed.example/?q={q}", keyword: "zz" },
                   { id: "1700000000002", name: "Mine", url: "https://mine.example/s?q={q}", keyword: "YT" },
                   { id: "1700000000003", name: "Old", url: "https://old.example/?q={q}" }];
  const { page, input, type, key, rows, opened } = await open({ store: { "zb-site": "bing", "zb-custom-engines": JSON.stringify(engines) } });
  const cases = [
    ["gg cats and dogs", "Search Google for cats and dogs", "https://www.google.com/search?q=cats%20and%20dogs"],
    ["DDG  lyon ", "Search DuckDuckGo for lyon", "https://duckduckgo.com/?q=lyon"],
    ["zz test", "Search Zed for test", "https://zed.example/?q=test"],
    // A custom engine's keyword wins over the built-in one.
    ["yt cats", "Search Mine for cats", "https://mine.example/s?q=cats"],
    ["g", "Search Bing for g", "https://www.bing.com/search?q=g"],
    ["gg", "Search Bing for gg", "https://www.bing.com/search?q=gg"],
    ["gg ", "Search Bing for gg", "https://www.bing.com/search?q=gg"],
    ["nope cats", "Search Bing for nope cats", "https://www.bing.com/search?q=nope%20cats"],
  ];
  for (const [typed, row, url] of cases) {
    await type(typed);
    assert.equal(rows()[0], row, typed);
    key("Enter");
    await flush();
    assert.equal(opened().at(-1), url, typed);
    input.focus();
  }
  assert.equal(page.storage.getItem("zb-site"), "bing", "the selected site never changes");
  assert.equal(page.$("site-current-name").textContent, "Bing");
  assert.equal(JSON.parse(page.storage.getItem("zb-history"))[0], "nope cats");
  assert.ok(JSON.parse(page.storage.getItem("zb-history")).includes("gg cats and dogs"), "the history keeps the keyword");
});

test("the keyword row carries the site's icon, the plain row the magnifier", async () => {
  const { drop, type } = await open();
  await type("yt cats");
  const first = drop.querySelectorAll('[role="option"]')[0];
  assert.equal(first.querySelectorAll("img").length, 1);
  assert.equal(first.querySelectorAll("img")[0].getAttribute("src"), "favicon/youtube.com");
  await type("cats");
  assert.equal(drop.querySelectorAll('[role="option"]')[0].querySelectorAll("img").length, 0);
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

test("a keyword asks its own site for the words after it; custom engines and other sites ask nothing", async () => {
  const engines = [{ id: "1700000000001", name: "Zed", url: "https://zed.example/?q={q}", keyword: "zz" }];
  const { pending, host } = suggestionHost();
  const { page, type, rows, drop, key, opened } = await open({ host, store: { "zb-custom-engines": JSON.stringify(engines) } });
  await type("yt  cats");
  await page.clock.advance(150);
  assert.deepEqual({ ...pending[0].args }, { site: "youtube", text: "cats" });
  pending[0].resolve();
  await flush();
  assert.deepEqual(rows(), ["Search YouTube for cats", "s1 cats", "s2 cats"]);
  key("ArrowDown");
  key("Enter");
  await flush();
  assert.equal(opened().at(-1), "https://www.youtube.com/results?search_query=s1%20cats");
  assert.equal(page.$("search-input").value, "yt s1 cats");
  for (const typed of ["zz test", "nf cats"]) {
    page.$("search-input").focus();
    await type(typed);
    await page.clock.advance(150);
  }
  assert.equal(pending.length, 1);
  assert.equal(drop.querySelectorAll(".result-suggest").length, 0);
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
  assert.equal(box.checked, true, "on by default");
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
});

test("custom engine keywords: optional, one word, unique among custom engines whatever the case", async () => {
  const { page } = await open();
  const add = async (name, url, keyword) => {
    page.$("engine-name").value = name;
    page.$("engine-url").value = url;
    page.$("engine-keyword").value = keyword;
    page.$("add-engine-btn").click();
    await flush();
    return page.$("status-msg").textContent;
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
