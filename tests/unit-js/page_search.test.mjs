import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { loadPage, flush } from "./page_loader.mjs";

const I18N = fs.readFileSync(new URL("../../src/i18n.js", import.meta.url), "utf8");

const plain = (v) => JSON.parse(JSON.stringify(v));
const avatarLetter = (src) => /<text[^>]*>([^<]*)<\/text>/.exec(decodeURIComponent(src.slice(src.indexOf(",") + 1)))[1];

test("the catalogue holds 31 sites in seven groups with usable templates and favicon domains", async () => {
  const page = await loadPage();
  const sites = plain(page.run("SITES"));
  assert.equal(sites.length, 31);
  assert.equal(new Set(sites.map((s) => s.id)).size, 31);
  const counts = plain(page.run("SITE_GROUPS")).map((g) => sites.filter((s) => s.group === g).length);
  assert.deepEqual(counts, [3, 6, 5, 4, 2, 4, 7]);
  for (const s of sites) {
    assert.match(s.url, /^https:\/\/[a-z0-9.-]+(\/|$)/, s.id);
    assert.ok(s.url.split("{q}").length <= 2, s.id + " has at most one {q}");
    assert.doesNotMatch(s.domain, /^www\./, s.id);
  }
  const byId = Object.fromEntries(sites.map((s) => [s.id, s]));
  assert.equal(byId.chatgpt.domain, "openai.com");
  assert.equal(byId.copilot.domain, "microsoft.com");
  assert.equal(byId.gemini.domain, "gemini.google.com");
  assert.equal(byId.spotify.domain, "spotify.com");
});

test("getSiteUrl builds destination URLs", async () => {
  const engines = [{ id: "111", name: "Two", url: "https://search.example.org/?a={q}&b={q}" }, { id: 222, name: "Num", url: "http://n.example/{q}" }];
  const page = await loadPage({ store: { "zb-custom-engines": JSON.stringify(engines) } });
  const cases = [
    ["google", "a b&c", "https://www.google.com/search?q=a%20b%26c"],
    ["google", "", "https://www.google.com/search?q="],
    ["google", "$&$1", "https://www.google.com/search?q=%24%26%241"],
    ["facebook", "anything", "https://www.facebook.com"],
    ["chatgpt", "hi", "https://chatgpt.com/"],
    ["instagram", "", "https://www.instagram.com/"],
    ["spotify", "", "https://open.spotify.com/search/"],
    ["nope", "x", "https://www.google.com/search?q=x"],
    ["custom:111", "x", "https://search.example.org/?a=x&b={q}"],
    ["custom:222", "é", "http://n.example/%C3%A9"],
    ["custom:999", "x", "https://www.google.com/search?q=x"],
    ["111", "x", "https://www.google.com/search?q=x"],
  ];
  for (const [engine, q, url] of cases) {
    assert.equal(page.run(`getSiteUrl(${JSON.stringify(engine)}, ${JSON.stringify(q)})`), url, engine + " " + q);
  }
});

test("a search records the trimmed query, hides the history and opens the URL; a blank one does nothing", async () => {
  const page = await loadPage();
  page.$("search-input").value = "  chats  ";
  page.$("search-history").classList.remove("hidden");
  page.key(page.$("search-input"), "Enter");
  await flush();
  assert.deepEqual(plain(page.calls.at(-1)), { command: "open_url", args: { url: "https://www.google.com/search?q=chats" } });
  assert.equal(page.storage.getItem("zb-history"), '["chats"]');
  assert.ok(page.$("search-history").classList.contains("hidden"));
  assert.equal(page.$("search-input").value, "  chats  ", "the box keeps its text");
  page.$("search-input").value = "   ";
  const sent = page.calls.length;
  page.$("search-btn").click();
  page.key(page.$("search-input"), "Enter");
  await flush();
  assert.deepEqual(page.calls.slice(sent).filter((c) => c.command === "open_url"), [], "a blank box opens nothing");
  assert.equal(page.storage.getItem("zb-history"), '["chats"]');
});

test("a refused URL shows the failure toast in the page's words, and the query is still recorded", async () => {
  const page = await loadPage({ i18n: I18N, host: { open_url: () => { throw "url invalide"; } } });
  page.$("search-input").value = "x".repeat(3000);
  page.$("search-btn").click();
  await flush();
  assert.equal(page.$("toast").textContent, "Rechercher / ouvrir — Cette adresse ne peut pas être ouverte.");
  assert.equal(page.$("toast").className, "toast ko");
  assert.equal(JSON.parse(page.storage.getItem("zb-history")).length, 1);
});

test("the engine form refuses bad input without storing anything", async () => {
  const page = await loadPage();
  const cases = [
    ["   ", "https://e.example/?q={q}", "Donnez-lui un nom.", "engine-name"],
    ["x".repeat(25), "https://e.example/?q={q}", "msg.engineNameLong", "engine-name"],
    ["Ex", "HTTPS://e.example/?q={q}", "L'URL doit contenir {q} et commencer par http(s)://.", "engine-url"],
    ["Ex", "https://e.example/?q=", "L'URL doit contenir {q} et commencer par http(s)://.", "engine-url"],
    ["Ex", "ftp://e.example/{q}", "L'URL doit contenir {q} et commencer par http(s)://.", "engine-url"],
  ];
  for (const [name, url, msg, field] of cases) {
    page.$("engine-name").value = name;
    page.$("engine-url").value = url;
    page.$("add-engine-btn").click();
    // The message is right under the field it is about, not in a banner over the panel.
    const line = page.$(field).closest(".field").querySelector(".field-msg");
    assert.equal(line && line.textContent, msg, name + " " + url);
    assert.equal(line.className, "field-msg ko");
    assert.equal(page.$("status-msg").textContent, "");
    assert.equal(page.storage.getItem("zb-custom-engines"), null);
  }
  // 24 characters are what the bar shows whole, whatever their script.
  page.$("engine-name").value = "é".repeat(24);
  page.$("engine-url").value = "https://e.example/?q={q}";
  page.$("add-engine-btn").click();
  assert.equal(JSON.parse(page.storage.getItem("zb-custom-engines"))[0].name, "é".repeat(24));
});

test("adding an engine stores it, clears the form, lists it and adds the custom picker group", async () => {
  const page = await loadPage();
  page.$("engine-name").value = " Docs ";
  page.$("engine-url").value = " https://www.docs.example/find?q={q} ";
  page.key(page.$("engine-url"), "Enter");
  const stored = JSON.parse(page.storage.getItem("zb-custom-engines"));
  assert.equal(stored.length, 1);
  assert.match(stored[0].id, /^\d{13}$/);
  assert.equal(stored[0].name, "Docs");
  assert.equal(stored[0].url, "https://www.docs.example/find?q={q}");
  assert.equal(page.$("engine-name").value, "");
  assert.equal(page.$("engine-url").value, "");
  assert.equal(page.$("add-engine-btn").parentElement.querySelector(".field-msg").textContent, "Moteur ajouté.");
  const items = [...page.doc.querySelectorAll("#engine-list .engine-item")];
  assert.equal(items.length, 1);
  assert.equal(items[0].querySelector(".engine-url").textContent, "https://www.docs.example/find?q={q}");
  const titles = [...page.doc.querySelectorAll("#site-menu .site-group")].map((g) => g.textContent);
  assert.equal(titles.length, 8);
  assert.equal(titles[7], "⚙️ Personnalisés");
  const last = [...page.doc.querySelectorAll("#site-menu .site-item")].at(-1);
  assert.equal(last.getAttribute("data-site"), "custom:" + stored[0].id);
  assert.match(last.querySelector("img").src, /docs\.example/);
});

test("deleting the selected engine shows Google, where its searches go, now and after a restart", async () => {
  const engines = [{ id: "1700000000000", name: "Mine", url: "https://mine.example/?q={q}" }];
  const store = { "zb-custom-engines": JSON.stringify(engines), "zb-site": "custom:1700000000000" };
  const page = await loadPage({ store });
  assert.equal(page.$("site-current-name").textContent, "Mine");
  page.doc.querySelector("#engine-list .engine-del").click();
  assert.equal(page.storage.getItem("zb-custom-engines"), "[]");
  assert.equal(page.doc.querySelectorAll("#engine-list .engine-empty").length, 1);
  assert.equal(page.$("site-current-name").textContent, "Google");
  assert.ok(page.$("site-current-icon").src.includes("google.com"));
  page.$("search-input").value = "x";
  page.$("search-btn").click();
  await flush();
  assert.equal(page.calls.at(-1).args.url, "https://www.google.com/search?q=x");

  const again = await loadPage({ store: page.storage.snapshot() });
  assert.equal(again.$("site-current-name").textContent, "Google");
  assert.equal(again.storage.getItem("zb-site"), "google");
});

test("letter avatars take the first letter after www., or Z", async () => {
  const page = await loadPage();
  const cases = [["www.github.com", "G"], ["openai.com", "O"], ["", "Z"], ["www.", "Z"], ["élan.fr", "É"]];
  for (const [domain, letter] of cases) {
    const src = page.run(`letterAvatar(${JSON.stringify(domain)})`);
    assert.ok(src.startsWith("data:image/svg+xml;utf8,"));
    assert.equal(avatarLetter(src), letter, domain);
  }
});

test("a favicon is asked of the host at our own address, then the avatar", async () => {
  const page = await loadPage();
  const img = page.doc.createElement("img");
  page.window.testImg = img;
  page.run("setFavicon(testImg, 'openai.com')");
  const seen = () => page.srcLog.filter(([el]) => el === img).map(([, src]) => src);
  assert.deepEqual(seen(), ["favicon/openai.com"]);
  img.onerror();
  assert.equal(avatarLetter(seen()[1]), "O");
  assert.equal(img.onerror, null);
  page.run("setFavicon(testImg, '')");
  assert.equal(avatarLetter(img.src), "Z");
  assert.equal(img.onerror, null);
});
