// Site keywords: plain phrases in any of the 17 languages never change the destination; a
// keyword takes effect only once confirmed (Tab after it alone, or "@" in front), shows as a
// chip, and Backspace at the box's start removes it.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { loadPage, flush } from "./page_loader.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const I18N = fs.readFileSync(path.resolve(here, "../../src/i18n.js"), "utf8");

// Everyday phrases whose first word is, or once was, a site keyword somewhere, or is a word or
// an abbreviation in its language; each is searched as typed on the selected site.
const EVERYDAY = [
  ["en", "so what"],
  ["en", "dc comics"],
  ["fr", "qu est ce que la photosynthèse"],
  ["zh", "li ning 运动鞋"],
  ["en", "li ning"],
  ["en", "cop 28"],
  ["en", "gem stones"],
  ["en", "ds 9"],
  ["en", "gpt how to cook rice"],
  ["en", "gg wp"],
  ["en", "bi weekly pay"],
  ["en", "eb garamond font"],
  ["en", "hf radio"],
  ["en", "xx chromosome"],
  ["en", "yt dlp"],
  ["en", "npm install react"],
  ["en", "grok meaning"],
  ["en", "cl 2 molecule"],
  ["en", "ppx pill"],
  ["en", "ddg vs google"],
  ["fr", "tt le monde"],
  ["fr", "rd congo"],
  ["fr", "so good lyon"],
  ["fr", "lbc radio"],
  ["es", "ali express envío gratis"],
  ["es", "cómo hacer paella"],
  ["de", "so ein Tag"],
  ["de", "ig metall streik"],
  ["pt", "so hoje promoção"],
  ["it", "so che non è vero"],
  ["nl", "vt wonen bank"],
  ["pl", "sp z oo rejestracja"],
  ["tr", "az yağlı yemek"],
  ["tr", "ali ve veli"],
  ["ru", "tw маркировка"],
  ["ru", "как приготовить борщ"],
  ["id", "yt premium gratis"],
  ["vi", "sp điện thoại"],
  ["ja", "gg とは"],
  ["ko", "gg 뜻"],
  ["hi", "so ja"],
  ["hi", "गेहूं की रोटी कैसे बनाएं"],
  ["ar", "كيف أطبخ الأرز"],
  ["ar", "ali baba"],
  ["en", "gh actions"],
  ["en", "az state parks"],
];

async function open(opts = {}) {
  const page = await loadPage({
    i18n: I18N,
    ...opts,
    store: { "zb-lang": "en", "zb-site": "bing", ...(opts.store || {}) },
    host: { search_apps: () => [], ...(opts.host || {}) },
  });
  const input = page.$("search-input");
  const drop = page.$("search-history");
  // As a keyboard types: each key's keydown, then, unless the page took the key, its letter and
  // the input event.
  const typeKeys = async (text) => {
    for (const ch of text) {
      const down = page.event("keydown", { key: ch });
      input.dispatchEvent(down);
      if (down.defaultPrevented) continue;
      input.value += ch;
      input.setSelectionRange(input.value.length, input.value.length);
      input.dispatchEvent(page.event("input"));
    }
    await flush();
  };
  const press = async (key, init = {}) => {
    const down = page.event("keydown", { key, ...init });
    input.dispatchEvent(down);
    await flush();
    return down.defaultPrevented;
  };
  const clear = async () => {
    input.value = "";
    input.dispatchEvent(page.event("input"));
    await flush();
  };
  const rows = () => [...drop.querySelectorAll('[role="option"]')].map((r) => r.textContent);
  const opened = () => page.calls.filter((c) => c.command === "open_url").map((c) => c.args.url);
  const chip = () => (page.$("search-chip").classList.contains("hidden") ? null : page.$("search-chip-name").textContent);
  input.focus();
  await flush();
  return { page, input, drop, typeKeys, press, clear, rows, opened, chip };
}

test("everyday phrases in the 17 languages are searched as typed on the selected site", async () => {
  assert.ok(EVERYDAY.length >= 40);
  assert.deepEqual(
    [...new Set(EVERYDAY.map(([lang]) => lang))].sort(),
    ["ar", "de", "en", "es", "fr", "hi", "id", "it", "ja", "ko", "nl", "pl", "pt", "ru", "tr", "vi", "zh"],
  );
  const { page, input, typeKeys, press, rows, opened, chip } = await open();
  for (const [lang, phrase] of EVERYDAY) {
    input.value = "";
    input.focus();
    await typeKeys(phrase);
    assert.equal(chip(), null, `${lang} "${phrase}": no chip`);
    assert.equal(rows()[0], `Search Bing for ${phrase}`, `${lang} "${phrase}": the first row`);
    await press("Enter");
    assert.equal(opened().at(-1), "https://www.bing.com/search?q=" + encodeURIComponent(phrase), `${lang} "${phrase}"`);
  }
  assert.equal(page.storage.getItem("zb-site"), "bing", "the selected site never changes");
  assert.equal(JSON.parse(page.storage.getItem("zb-history"))[0], "az state parks", "recorded as plain text");
});

test("confirmed keywords: Tab after the keyword alone, or @ in front; the chip shows the site", async () => {
  const engines = [{ id: "1700000000001", name: "Zed", url: "https://zed.example/?q={q}", keyword: "zz" },
                   { id: "1700000000002", name: "Mine", url: "https://mine.example/s?q={q}", keyword: "YT" }];
  const cases = [
    // [what is typed, with "\t" for Tab, the chip, the first row, the opened address]
    ["gg\tcats and dogs", "Google", "Search Google for cats and dogs", "https://www.google.com/search?q=cats%20and%20dogs"],
    ["SO\tflexbox", "Stack Overflow", "Search Stack Overflow for flexbox", "https://stackoverflow.com/search?q=flexbox"],
    ["@ddg lyon", "DuckDuckGo", "Search DuckDuckGo for lyon", "https://duckduckgo.com/?q=lyon"],
    ["@gh actions", "GitHub", "Search GitHub for actions", "https://github.com/search?q=actions"],
    ["zz\ttest", "Zed", "Search Zed for test", "https://zed.example/?q=test"],
    // A custom engine's keyword wins over the built-in one.
    ["@yt cats", "Mine", "Search Mine for cats", "https://mine.example/s?q=cats"],
    // No keyword for a site whose address takes no query, nor for unknown words: plain text.
    ["@gpt cook rice", null, "Search Bing for @gpt cook rice", "https://www.bing.com/search?q=%40gpt%20cook%20rice"],
    ["@fb login", null, "Search Bing for @fb login", "https://www.bing.com/search?q=%40fb%20login"],
    ["@nope cats", null, "Search Bing for @nope cats", "https://www.bing.com/search?q=%40nope%20cats"],
    ["fb\t", null, "Search Bing for fb", "https://www.bing.com/search?q=fb"],
    ["gg cats\t", null, "Search Bing for gg cats", "https://www.bing.com/search?q=gg%20cats"],
  ];
  const { page, input, typeKeys, press, rows, opened, chip } = await open({ store: { "zb-custom-engines": JSON.stringify(engines) } });
  for (const [typed, site, row, url] of cases) {
    if (chip()) {
      input.setSelectionRange(0, 0);
      await press("Backspace");
    }
    input.value = "";
    input.focus();
    for (const part of typed.split(/(\t)/)) {
      if (part === "\t") await press("Tab");
      else await typeKeys(part);
    }
    assert.equal(chip(), site, typed);
    assert.equal(rows()[0], row, typed);
    await press("Enter");
    assert.equal(opened().at(-1), url, typed);
  }
  assert.equal(page.storage.getItem("zb-site"), "bing");
});

test("Tab is taken only while a keyword is offered, and the panel offers it in a row", async () => {
  const { input, typeKeys, press, rows, chip, drop } = await open();
  await typeKeys("yt");
  assert.deepEqual(rows().slice(0, 2), ["Search Bing for yt", "Tab: search YouTube"]);
  // Down to the offer and Enter confirms it as Tab does.
  await press("ArrowDown");
  await press("Enter");
  assert.equal(chip(), "YouTube");
  assert.equal(input.value, "");
  assert.equal(rows()[0], "Search YouTube for ");
  input.setSelectionRange(0, 0);
  assert.equal(await press("Backspace"), true);
  assert.equal(chip(), null);
  await typeKeys("cats");
  assert.equal(await press("Tab"), false, "Tab leaves a box holding no keyword");
  await typeKeys(" ");
  assert.equal(await press("Tab", { shiftKey: true }), false);
  assert.equal(drop.querySelectorAll(".result-keyword").length, 0);
});

test("Backspace removes the chip only at the box's start; the text stays and goes to the selected site", async () => {
  const { input, typeKeys, press, rows, opened, chip } = await open();
  await typeKeys("@yt lofi beats");
  assert.equal(chip(), "YouTube");
  assert.equal(input.value, "lofi beats");
  assert.equal(input.getAttribute("aria-describedby"), "search-chip");
  input.setSelectionRange(4, 4);
  assert.equal(await press("Backspace"), false, "inside the text Backspace deletes as usual");
  assert.equal(chip(), "YouTube");
  input.setSelectionRange(0, 0);
  await press("Backspace");
  assert.equal(chip(), null);
  assert.equal(input.value, "lofi beats");
  assert.equal(input.hasAttribute("aria-describedby"), false);
  assert.equal(rows()[0], "Search Bing for lofi beats");
  await press("Enter");
  assert.equal(opened().at(-1), "https://www.bing.com/search?q=lofi%20beats");
});

test("a search through the chip is recorded with its site; its history row names the site and searches there again", async () => {
  const { page, input, typeKeys, press, opened, chip, drop } = await open();
  await typeKeys("@yt cats");
  await press("Enter");
  assert.deepEqual(JSON.parse(page.storage.getItem("zb-history")), [{ q: "cats", site: "youtube" }]);
  input.setSelectionRange(0, 0);
  await press("Backspace");
  input.value = "";
  await typeKeys("cats");
  await press("Enter");
  assert.deepEqual(JSON.parse(page.storage.getItem("zb-history")), ["cats", { q: "cats", site: "youtube" }]);
  input.value = "";
  await typeKeys("ca");
  const items = [...drop.querySelectorAll(".history-item")];
  assert.deepEqual(items.map((r) => r.textContent), ["cats", "catsYouTube"]);
  items[1].click();
  await flush();
  assert.equal(opened().at(-1), "https://www.youtube.com/results?search_query=cats");
  assert.equal(chip(), "YouTube", "the box shows where the row searched");
  assert.equal(input.value, "cats");
  items[0].click();
  await flush();
  assert.equal(opened().at(-1), "https://www.bing.com/search?q=cats");
});

test("no built-in keyword names a site whose address takes no query", async () => {
  const { page } = await open();
  const { SITE_KEYWORDS } = page.module("keywords.js");
  const sites = page.run("SITES");
  for (const [id, word] of Object.entries(SITE_KEYWORDS)) {
    const site = sites.find((s) => s.id === id);
    assert.ok(site, id);
    assert.ok(site.url.includes("{q}"), `${id} (${word}) takes a query`);
  }
  assert.equal(new Set(Object.values(SITE_KEYWORDS)).size, Object.keys(SITE_KEYWORDS).length, "each keyword unique");
});

test("a site that takes no query is opened, not searched: the row says so and the history keeps nothing", async () => {
  const { page, typeKeys, press, rows, opened } = await open({ store: { "zb-site": "chatgpt" } });
  await typeKeys("how to cook rice");
  assert.equal(rows()[0], "Open ChatGPT");
  await press("Enter");
  assert.equal(opened().at(-1), "https://chatgpt.com/");
  assert.equal(page.storage.getItem("zb-history"), null);
});

test("a long query never cuts the site's name: the text and the name are separate pieces", async () => {
  const { drop, page } = await open({ store: { "zb-lang": "ar" } });
  const long = "x".repeat(200);
  page.$("search-input").value = long;
  page.$("search-input").dispatchEvent(page.event("input"));
  await flush();
  const line = drop.querySelector(".result-web .result-sentence");
  assert.equal(line.querySelector(".result-query").textContent, long);
  assert.equal(line.querySelector(".result-site").textContent, "Bing");
  // The sentence reads in the language's direction, the pieces typed or named in their own.
  assert.equal(line.getAttribute("dir"), "rtl");
  assert.equal(line.querySelector(".result-query").getAttribute("dir"), "auto");
  assert.equal(line.querySelector(".result-site").getAttribute("dir"), "auto");
});

test("Enter in an empty box opens nothing; with a keyword's chip it opens that site's home page", async () => {
  const engines = [{ id: "1700000000001", name: "Zed", url: "https://zed.example/find?q={q}", keyword: "zz" }];
  const { input, typeKeys, press, opened, chip } = await open({ store: { "zb-custom-engines": JSON.stringify(engines) } });
  input.focus();
  await press("Enter");
  await typeKeys("   ");
  await press("Enter");
  assert.deepEqual(opened(), [], "an empty box searches nothing");
  const cases = [
    ["yt", "YouTube", "https://www.youtube.com/"],
    ["zz", "Zed", "https://zed.example/"],
    ["gh", "GitHub", "https://github.com/"],
  ];
  for (const [word, site, home] of cases) {
    input.value = "";
    await typeKeys(word);
    await press("Tab");
    assert.equal(chip(), site, word);
    assert.equal(input.value, "", word);
    await press("Enter");
    assert.equal(opened().at(-1), home, word);
    input.setSelectionRange(0, 0);
    await press("Backspace");
    assert.equal(chip(), null);
  }
  assert.equal(opened().length, cases.length);
});
