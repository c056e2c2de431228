// Web search in the real program: the addresses that reach the desktop's default browser,
// the host's refusal shown as a toast, custom engines and their form, the search history,
// voice input, and the favicon with its letter avatar.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { waitFor, sleep } from "./lib/harness.mjs";
import {
  startDisplay,
  startBar,
  startWeatherServer,
  click,
  type,
  clearField,
  keys,
  KEY,
  store,
  look,
  openSettings,
  closeSettings,
} from "./lib/page_helpers.mjs";

const ENGINE_INVALID = "L'URL doit contenir {q} et commencer par http(s)://.";

describe("web search", () => {
  let display;
  let weather;
  let app;
  let browser;
  let homeInfo;
  let sent = 0;

  /** Types a query, searches with Enter or the button, and answers the address the browser got. */
  let lastSearch = 0;
  async function search(query, how = "enter") {
    // Clearing takes the focus away; the click gives it back before typing.
    await clearField(app, "#search-input");
    await click(app, "#search-input");
    if (query) await type(app, "#search-input", query);
    // At a person's pace: the host starts at most a burst of addresses, then two a second.
    await sleep(Math.max(0, lastSearch + 600 - Date.now()));
    lastSearch = Date.now();
    if (how === "enter") await keys(app, KEY.Enter);
    else await click(app, "#search-btn");
    sent += 1;
    return browser.nth(sent);
  }

  /** Searches an empty box with Enter or the button: nothing reaches the browser. */
  async function searchesNothing(query, how = "enter") {
    await clearField(app, "#search-input");
    await click(app, "#search-input");
    if (query) await type(app, "#search-input", query);
    if (how === "enter") await keys(app, KEY.Enter);
    else await click(app, "#search-btn");
    await sleep(800);
    assert.equal(browser.urls().length, sent, `an empty box ("${query}") opens nothing`);
  }

  /** Leaves the search box and lets its delayed hiding of the drop-down pass. */
  async function unfocus() {
    await app.exec(`document.activeElement && document.activeElement.blur()`);
    await sleep(250);
  }


  /** Fills the engine form and adds; answers the status line and the stored list. */
  async function addEngine(name, url, how = "button") {
    await clearField(app, "#engine-name");
    await clearField(app, "#engine-url");
    if (name) await type(app, "#engine-name", name);
    if (url) await type(app, "#engine-url", url);
    await app.exec(`document.querySelectorAll("#section-engines .field-msg").forEach((m) => m.remove())`);
    if (how === "button") await click(app, "#add-engine-btn");
    else await keys(app, KEY.Enter);
    // The form's message shows beside the field or the button it is about.
    return app.exec(`
      const line = document.querySelector("#section-engines .field-msg") || { textContent: "", className: "" };
      return { msg: line.textContent, cls: line.className, stored: localStorage.getItem("zb-custom-engines"),
               name: document.getElementById("engine-name").value, url: document.getElementById("engine-url").value }`);
  }

  before(async () => {
    display = await startDisplay();
    weather = await startWeatherServer();
    ({ app, browser, homeInfo } = await startBar(display, { weatherBase: weather.base }));
  });

  after(async () => {
    await app?.stop();
    await weather?.close();
    await display?.stop();
  });

  test("each destination and query become the address the default browser receives", async () => {
    const cases = [
      ["google", "a b&c", "enter", "https://www.google.com/search?q=a%20b%26c"],
      ["google", "  café crème  ", "button", "https://www.google.com/search?q=caf%C3%A9%20cr%C3%A8me"],
      // An empty box searches nothing, whatever the site.
      ["google", "", "button", null],
      ["facebook", "anything at all", "enter", "https://www.facebook.com"],
      ["chatgpt", "hello", "enter", "https://chatgpt.com/"],
      ["instagram", "", "enter", null],
      ["spotify", "  ", "enter", null],
      ["youtube", "50% off?", "enter", "https://www.youtube.com/results?search_query=50%25%20off%3F"],
      ["no-such-site", "x", "enter", "https://www.google.com/search?q=x"],
    ];
    for (const [site, query, how, url] of cases) {
      await app.exec(`selectSite(arguments[0])`, [site]);
      if (url === null) await searchesNothing(query, how);
      else assert.equal(await search(query, how), url, `${site} with "${query}"`);
    }
    // The box keeps its text after a search.
    assert.equal(await app.exec(`return document.getElementById("search-input").value`), "x");
  });

  test("an address past the host's length limit shows the host's refusal in a failure toast", async () => {
    await app.exec(`selectSite("google"); localStorage.removeItem("zb-history")`);
    const before_ = browser.urls().length;
    const long = "é".repeat(400); // 400 characters, 2400 bytes once encoded
    await app.exec(`document.getElementById("search-input").value = arguments[0]`, [long]);
    await click(app, "#search-btn");
    const toast = await waitFor(async () => {
      const t = (await look(app, ["toast"])).toast;
      return t.cls === "toast ko" ? t : null;
    }, { what: "the failure toast" });
    // The host refuses in its own words; the person reads the refusal in the page's language.
    assert.equal(toast.text, "Rechercher / ouvrir — Cette adresse ne peut pas être ouverte.");
    assert.equal(toast.shown, true);
    await sleep(300);
    assert.equal(browser.urls().length, before_, "nothing reached the browser");
    assert.deepEqual(JSON.parse((await store(app))["zb-history"]), [long], "the query is recorded all the same");
  });

  test("the engine form refuses bad templates and blank names, and adds a good one", async () => {
    await openSettings(app);
    const refusals = [
      ["Moteur", "HTTPS://search.example.org/find?q={q}", ENGINE_INVALID],
      ["Moteur", "https://search.example.org/find", ENGINE_INVALID],
      ["Moteur", "ftp://search.example.org/find?q={q}", ENGINE_INVALID],
      ["   ", "https://search.example.org/find?q={q}", "Donnez-lui un nom."],
      ["", "", "Donnez-lui un nom."],
    ];
    for (const [name, url, msg] of refusals) {
      const r = await addEngine(name, url);
      assert.deepEqual([r.msg, r.cls, r.stored], [msg, "field-msg ko", null], `"${name}" "${url}"`);
    }
    // Enter in the URL field adds, like the button.
    const added = await addEngine("  Moteur maison ", "  https://search.example.org/find?a={q}&b={q}  ", "enter");
    assert.deepEqual([added.msg, added.cls, added.name, added.url], ["Moteur ajouté.", "field-msg ok", "", ""]);
    const list = JSON.parse(added.stored);
    assert.equal(list.length, 1);
    assert.match(list[0].id, /^\d{13}$/);
    assert.deepEqual(list[0], { id: list[0].id, name: "Moteur maison", url: "https://search.example.org/find?a={q}&b={q}" });
    const shown = await app.exec(`return [...document.querySelectorAll("#engine-list .engine-item")].map((i) => [
      i.querySelector(".engine-name").textContent, i.querySelector(".engine-url").textContent, i.querySelector(".engine-del").textContent])`);
    assert.deepEqual(shown, [["Moteur maison", "https://search.example.org/find?a={q}&b={q}", "Supprimer"]]);
    await closeSettings(app);
  });

  test("a custom template gets the query in its first {q} only", async () => {
    const [engine] = JSON.parse((await store(app))["zb-custom-engines"]);
    await app.exec(`selectSite(arguments[0])`, [`custom:${engine.id}`]);
    assert.equal(await app.exec(`return document.getElementById("site-current-name").textContent`), "Moteur maison");
    assert.equal(await search("x"), "https://search.example.org/find?a=x&b={q}");
  });

  test("history: case-insensitive de-duplication, newest first, fifteen kept, blank searches neither made nor recorded", async () => {
    await app.exec(`selectSite("google"); localStorage.removeItem("zb-history")`);
    for (const q of ["Paris", "london", "PARIS"]) await search(q);
    const history = async () => JSON.parse((await store(app))["zb-history"] || "null");
    assert.deepEqual(await history(), ["PARIS", "london"]);
    // A blank box opens nothing and records nothing.
    await searchesNothing("   ");
    assert.deepEqual(await history(), ["PARIS", "london"]);
    for (let i = 1; i <= 16; i++) await search(`q${i}`);
    const expected = [];
    for (let i = 16; i >= 2; i--) expected.push(`q${i}`);
    assert.deepEqual(await history(), expected);
  });

  test("the drop-down shows on focus, hides 180 ms after blur, and its items search with their text", async () => {
    await app.exec(`localStorage.setItem("zb-history", JSON.stringify(["<b>bold</b>", "london", "PARIS"]))`);
    await unfocus();
    // The whole history with its head shows for an empty box; typed text narrows it.
    await clearField(app, "#search-input");
    await unfocus();
    await click(app, "#search-input");
    const drop = await app.exec(`
      const d = document.getElementById("search-history");
      return {
        hidden: d.classList.contains("hidden"),
        head: [d.querySelector(".history-head span").textContent, d.querySelector(".history-clear").textContent],
        items: [...d.querySelectorAll(".history-item")].map((i) => [i.querySelector("span").textContent, i.querySelectorAll("b").length, i.querySelectorAll("svg").length]),
        below: d.getBoundingClientRect().top - document.querySelector(".search-wrap").getBoundingClientRect().bottom,
        sameWidth: d.getBoundingClientRect().width === document.querySelector(".search-wrap").getBoundingClientRect().width,
      };`);
    assert.deepEqual(drop, {
      hidden: false,
      head: ["Historique de recherche", "Effacer"],
      // Two drawings a row: its magnifier and its remove button's cross.
      items: [["<b>bold</b>", 0, 2], ["london", 0, 2], ["PARIS", 0, 2]],
      below: 8,
      sameWidth: true,
    });
    // The drop-down lies below the 64-pixel window, so the item is clicked from the page.
    await app.exec(`document.querySelectorAll("#search-history .history-item")[1].click()`);
    sent += 1;
    assert.equal(await browser.nth(sent), "https://www.google.com/search?q=london");
    assert.deepEqual(JSON.parse((await store(app))["zb-history"]), ["london", "<b>bold</b>", "PARIS"]);
    assert.equal(await app.exec(`return document.getElementById("search-input").value`), "london");
    assert.equal(await app.exec(`return document.getElementById("search-history").classList.contains("hidden")`), true);

    // Focus again, then leave the box: the drop-down goes 180 ms later.
    await unfocus();
    await click(app, "#search-input");
    const gap = await app.execAsync(`
      const d = document.getElementById("search-history");
      const input = document.getElementById("search-input");
      if (d.classList.contains("hidden")) return done("not shown");
      let blurAt = 0;
      new MutationObserver((_, obs) => {
        if (d.classList.contains("hidden")) { obs.disconnect(); done(performance.now() - blurAt); }
      }).observe(d, { attributes: true });
      blurAt = performance.now();
      input.blur();`);
    assert.equal(typeof gap, "number", String(gap));
    assert.ok(gap >= 179, `hidden ${gap} ms after the blur`);
    assert.ok(gap < 180 + 1000);
  });

  test("clearing removes the history and leaves the head with the empty text", async () => {
    await clearField(app, "#search-input");
    await unfocus();
    await click(app, "#search-input");
    await app.exec(`document.querySelector("#search-history .history-clear").click()`);
    const r = await app.exec(`
      const d = document.getElementById("search-history");
      return { stored: localStorage.getItem("zb-history"), hidden: d.classList.contains("hidden"),
               empty: d.querySelector(".history-empty")?.textContent, clear: !!d.querySelector(".history-clear"),
               items: d.querySelectorAll(".history-item").length }`);
    assert.deepEqual(r, { stored: null, hidden: false, empty: "Aucune recherche récente.", clear: true, items: 0 });
    await app.exec(`document.getElementById("search-input").blur()`);
  });

  test("voice input: without a recogniser no button; with one, language, result, cancel and failure", async () => {
    assert.equal(await app.exec(`return typeof (window.SpeechRecognition || window.webkitSpeechRecognition)`), "undefined");
    assert.deepEqual(await app.exec(`const b = document.getElementById("voice-btn"); return [b.hidden, b.getClientRects().length]`), [true, 0]);
    // A stand-in for the Web Speech API recogniser, which WebKitGTK does not offer.
    await app.exec(`
      window.__recs = [];
      window.__throwOnStart = false;
      window.webkitSpeechRecognition = class {
        constructor() { this.calls = []; window.__recs.push(this); }
        start() { this.calls.push("start"); if (window.__throwOnStart) throw new Error("busy"); }
        abort() { this.calls.push("abort"); }
      };
      // The button an engine with a recogniser offers from its start.
      document.getElementById("voice-btn").hidden = false;`);
    const state = () =>
      app.exec(`return { recs: window.__recs.map((r) => ({ lang: r.lang, interim: r.interimResults, max: r.maxAlternatives, calls: r.calls })),
                         listening: document.getElementById("voice-btn").classList.contains("listening") }`);

    // Start, report the start, then a result: the box gets the trimmed transcript and searches.
    await click(app, "#voice-btn");
    let s = await state();
    assert.deepEqual(s, { recs: [{ lang: "fr", interim: false, max: 1, calls: ["start"] }], listening: false });
    await app.exec(`window.__recs[0].onstart()`);
    assert.equal((await state()).listening, true);
    await app.exec(`window.__recs[0].onresult({ results: [[{ transcript: "  météo lyon " }]] })`);
    sent += 1;
    assert.equal(await browser.nth(sent), "https://www.google.com/search?q=m%C3%A9t%C3%A9o%20lyon");
    assert.equal(await app.exec(`return document.getElementById("search-input").value`), "météo lyon");
    s = await state();
    assert.equal(s.listening, false);
    assert.deepEqual(s.recs[0].calls, ["start", "abort"]);

    // A second click while listening cancels; so does one before the start was reported.
    await click(app, "#voice-btn");
    await app.exec(`window.__recs[1].onstart()`);
    await click(app, "#voice-btn");
    await click(app, "#voice-btn");
    await click(app, "#voice-btn");
    s = await state();
    assert.equal(s.recs.length, 3, "the cancelling clicks made no recogniser");
    assert.deepEqual([s.recs[1].calls, s.recs[2].calls, s.listening], [["start", "abort"], ["start", "abort"], false]);
    // Events of a cancelled recogniser change nothing.
    await app.exec(`window.__recs[2].onstart()`);
    assert.equal((await state()).listening, false);

    // An empty transcript leaves an empty box, which searches nothing; a recogniser that fails
    // to start goes idle.
    await click(app, "#voice-btn");
    await app.exec(`window.__recs[3].onresult({ results: [] })`);
    await sleep(800);
    assert.equal(browser.urls().length, sent, "an empty transcript opens nothing");
    await app.exec(`window.__throwOnStart = true`);
    await click(app, "#voice-btn");
    s = await state();
    assert.deepEqual([s.recs[4].calls, s.listening], [["start", "abort"], false]);
    await app.exec(`window.__throwOnStart = false`);

    // The recogniser gets the interface language's two-letter code.
    await app.exec(`lang = "ar"; window.__recs.length = 0`);
    await click(app, "#voice-btn");
    assert.equal((await state()).recs[0].lang, "ar");
    await app.exec(`window.__recs[0].onend(); lang = "fr"; delete window.webkitSpeechRecognition; document.getElementById("voice-btn").hidden = true`);
    assert.equal((await state()).listening, false);
  });

  test("favicons: the host's address, then the letter avatar; an unparsable template gets the avatar at once", async () => {
    const watch = (site) =>
      app.execAsync(
        `const img = document.getElementById("site-current-icon");
         const seen = [];
         const obs = new MutationObserver(() => {
           seen.push(img.getAttribute("src"));
           if (img.getAttribute("src").startsWith("data:")) { obs.disconnect(); done(seen); }
         });
         obs.observe(img, { attributes: true, attributeFilter: ["src"] });
         selectSite(arguments[0]);
         setTimeout(() => { obs.disconnect(); done(seen); }, 15000);`,
        [site],
      );
    const chain = await watch("huggingface");
    // Offline, the host finds no icon and the page draws its own.
    assert.deepEqual(chain.slice(0, 1), ["favicon/huggingface.co"]);
    assert.equal(chain.length, 2);
    const avatar = decodeURIComponent(chain[1].slice("data:image/svg+xml;utf8,".length));
    assert.match(chain[1], /^data:image\/svg\+xml;utf8,/);
    assert.match(avatar, /<rect[^>]*width="32"[^>]*height="32"[^>]*rx="7"[^>]*fill="#7a2fe2"/);
    assert.match(avatar, /<text[^>]*x="16"[^>]*y="21.5"[^>]*font-size="16"[^>]*font-weight="700"[^>]*fill="#ffffff"[^>]*>H<\/text>/);

    // "exa mple" is no host name: the template does not parse, so no provider is tried.
    await app.exec(`
      const list = JSON.parse(localStorage.getItem("zb-custom-engines"));
      list.push({ id: "1700000000000", name: "Broken", url: "https://exa mple.org/?q={q}" });
      localStorage.setItem("zb-custom-engines", JSON.stringify(list));`);
    const broken = await watch("custom:1700000000000");
    assert.equal(broken.length, 1);
    assert.match(decodeURIComponent(broken[0]), />Z<\/text>/);
    assert.equal(await app.exec(`return document.getElementById("site-current-name").textContent`), "Broken");
  });

  test("deleting the selected engine shows Google, where its searches go, now and after a restart", async () => {
    const [engine] = JSON.parse((await store(app))["zb-custom-engines"]);
    await app.exec(`selectSite(arguments[0])`, [`custom:${engine.id}`]);
    // Offline, the icon ends as the letter avatar once the providers have failed.
    const labelBefore = await waitFor(async () => {
      const l = await app.exec(`return [document.getElementById("site-current-name").textContent, document.getElementById("site-current-icon").getAttribute("src")]`);
      return l[1].startsWith("data:") ? l : null;
    }, { what: "the engine's icon" });
    await openSettings(app);
    await app.exec(`
      const item = [...document.querySelectorAll("#engine-list .engine-item")].find((i) => i.querySelector(".engine-name").textContent === "Moteur maison");
      item.scrollIntoView();`);
    await click(app, "#engine-list .engine-item:first-child .engine-del");
    const left = JSON.parse((await store(app))["zb-custom-engines"]);
    assert.deepEqual(left.map((e) => e.name), ["Broken"]);
    await closeSettings(app);
    const labelAfter = await app.exec(`return [document.getElementById("site-current-name").textContent, document.getElementById("site-current-icon").getAttribute("src"), localStorage.getItem("zb-site")]`);
    assert.equal(labelBefore[0], "Moteur maison");
    assert.equal(labelAfter[0], "Google");
    assert.notEqual(labelAfter[1], labelBefore[1], "the engine's icon is gone too");
    assert.equal(labelAfter[2], "google");
    assert.equal(await search("x"), "https://www.google.com/search?q=x");

    await app.stop({ keepHome: true });
    ({ app, browser } = await startBar(display, { home: homeInfo, weatherBase: weather.base }));
    sent = browser.urls().length;
    const raw = await app.exec(`return [document.getElementById("site-current-name").textContent, document.getElementById("site-current-icon").getAttribute("src"), localStorage.getItem("zb-site")]`);
    assert.equal(raw[0], "Google");
    assert.equal(raw[2], "google");
    assert.equal(await search("y"), "https://www.google.com/search?q=y");
  });
});
