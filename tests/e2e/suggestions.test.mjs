// Search suggestions and site keywords in the real program: a local server stands in for the
// providers (ZB_SUGGEST_BASE), the stand-in browser records the searched addresses, and the
// program's own log shows each failed request once.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { App, waitFor, sleep, makeHome } from "./lib/harness.mjs";
import {
  startDisplay, startBar, registerBrowser, barReady, barWindow, reloadWith, click, type, clearField, keys, KEY, store,
  openSettings, closeSettings, xClick,
} from "./lib/page_helpers.mjs";
import { cleanUp, barAt } from "./lib/window_helpers.mjs";
import { makeAppsTree } from "./lib/apps_tree.mjs";
import { startSuggestServer, openSearch } from "./lib/suggest_server.mjs";


describe("suggestions and keywords", () => {
  let display, server, app, browser;
  let opened = 0;

  const suggestionRows = () =>
    app.exec(`return [...document.querySelectorAll("#search-history .result-suggest")].map((r) => r.textContent)`);
  const allRows = () => app.exec(`return [...document.querySelectorAll('#search-history [role="option"]')].map((r) => r.textContent)`);
  const failedLines = () => app.proc.out.stderr.split("\n").filter((l) => l.includes("get_suggestions failed"));

  /** Empties the box, gives it the focus and types `text` as a user would. */
  async function typeInBox(text) {
    await clearField(app, "#search-input");
    await click(app, "#search-input");
    await type(app, "#search-input", text);
  }

  async function searchWithEnter(text) {
    await typeInBox(text);
    await keys(app, KEY.Enter);
    opened += 1;
    return browser.nth(opened);
  }

  before(async () => {
    display = await startDisplay();
    server = await startSuggestServer((site, text) => openSearch(text, [text + " one", text + " two"]));
    // The person has said yes to suggestions already (the offer has its own suite below).
    ({ app, browser } = await startBar(display, { env: { ZB_SUGGEST_BASE: server.base }, storage: { "zb-suggest": "on" } }));
    await app.exec(`localStorage.setItem("zb-history", JSON.stringify(["zebra crossing"]))`);
  });
  after(async () => {
    await app?.stop();
    await server?.close();
    await display?.stop();
  });

  test("typing shows the provider's completions in its order, after the history rows", async () => {
    server.respond = (site, text) => openSearch(text, ["zebra", "zebra crossing", "zebra finch", "zebra shark", "zebra mussel"]);
    await typeInBox("zebra");
    await waitFor(async () => (await suggestionRows()).length === 3, { what: "three suggestion rows" });
    // The typed text itself and the history entry shown above are not repeated.
    assert.deepEqual(await allRows(), ["Rechercher zebra sur Google", "zebra crossing", "zebra finch", "zebra shark", "zebra mussel"]);
    assert.deepEqual(server.requests.at(-1), { site: "google", text: "zebra", raw: "/complete/search?client=firefox&q=zebra" });
    // Down past the web row and the history row, then Enter searches the suggestion.
    await keys(app, "\uE015", "\uE015", "\uE015", KEY.Enter);
    opened += 1;
    assert.equal(await browser.nth(opened), "https://www.google.com/search?q=zebra%20shark");
  });

  test("a slow answer for an older text never replaces the newer one", async () => {
    server.respond = (site, text) => (text === "slow" ? { ...openSearch(text, ["slow old"]), delayMs: 1500 } : openSearch(text, [text + " new"]));
    const before_ = server.requests.length;
    await typeInBox("slow");
    await waitFor(() => server.requests.slice(before_).some((r) => r.text === "slow"), { what: "the request for the older text" });
    await type(app, "#search-input", "er");
    await waitFor(async () => (await suggestionRows()).join() === "slower new", { what: "the newer text's row" });
    await sleep(2000);
    assert.deepEqual(await suggestionRows(), ["slower new"]);
    assert.equal(await app.exec(`return document.getElementById("search-input").value`), "slower");
  });

  test("503, a 3 s stall, HTML, a 1 MiB body and a closed connection: no rows, one log line each, the box still works", async () => {
    const failures = [
      ["unavailable", { status: 503, body: "busy" }, /failed: http 503 Service Unavailable/],
      ["stalled", { body: ["x", ["never"]], delayMs: 3000 }, /failed: réseau: .*[Tt]imed? ?out/],
      ["html", { body: "<!doctype html><p>hello</p>", type: "text/html" }, /failed: json: /],
      ["huge", { body: JSON.stringify(["huge", ["a".repeat(1 << 20)]]) }, /failed: réseau: réponse trop volumineuse/],
      ["closed", { close: true }, /failed: réseau: /],
    ];
    for (const [word, answer, logged] of failures) {
      server.respond = (site, text) => (text === word ? answer : openSearch(text, [text + " fine"]));
      const linesBefore = failedLines().length;
      await typeInBox(word);
      await waitFor(() => failedLines().length > linesBefore, { what: `the log line for ${word}`, timeoutMs: 6000 });
      await sleep(600);
      const lines = failedLines().slice(linesBefore);
      assert.equal(lines.length, 1, `${word}: ${lines.join(" | ")}`);
      assert.match(lines[0], logged, word);
      assert.ok(!lines[0].includes(word), "the typed text is never logged");
      assert.deepEqual(await suggestionRows(), [], word);
      assert.equal(await app.exec(`return document.getElementById("toast").classList.contains("hidden")`), true, `${word}: no toast`);
      // The box still takes keys and gets suggestions for the next text.
      await type(app, "#search-input", "s");
      await waitFor(async () => (await suggestionRows()).join() === `${word}s fine`, { what: `suggestions after ${word}` });
    }
  });

  test("keywords: 'yt' and Tab searches the video site and keeps the selected site; plain phrases stay on it", async () => {
    server.respond = (site, text) => ({ ...openSearch(text, ["cats compilation"]), body: `cb(${JSON.stringify([text, [[text + " compilation", 0, [512]]]])})` });
    const before_ = server.requests.length;
    await typeInBox("yt");
    await waitFor(async () => (await allRows()).includes("Tab : rechercher sur YouTube"), { what: "the keyword offered" });
    await keys(app, KEY.Tab);
    await type(app, "#search-input", "cats");
    await waitFor(async () => (await suggestionRows()).join() === "cats compilation", { what: "the video site's suggestion" });
    assert.equal((await allRows())[0], "Rechercher cats sur YouTube");
    assert.equal(await app.exec(`return document.getElementById("search-chip-name").textContent`), "YouTube");
    await sleep(300);
    await display.screenshot("suggestions-keyword.png");
    assert.deepEqual(server.requests.slice(before_).map((r) => [r.site, r.text]).at(-1), ["youtube", "cats"]);
    await keys(app, KEY.Enter);
    opened += 1;
    assert.equal(await browser.nth(opened), "https://www.youtube.com/results?search_query=cats");
    assert.equal((await store(app))["zb-site"], "google");
    assert.equal(await app.exec(`return document.getElementById("site-current-name").textContent`), "Google");
    // Backspace at the box's start takes the chip away.
    await clearField(app, "#search-input");
    await click(app, "#search-input");
    await keys(app, "\uE003");
    assert.equal(await app.exec(`return document.getElementById("search-chip").classList.contains("hidden")`), true);

    server.respond = (site, text) => openSearch(text, []);
    assert.equal(await searchWithEnter("gg"), "https://www.google.com/search?q=gg");
    assert.equal(await searchWithEnter("GG Lyon"), "https://www.google.com/search?q=GG%20Lyon");
    assert.equal(await searchWithEnter("so what"), "https://www.google.com/search?q=so%20what");
    assert.equal(await searchWithEnter("@so flexbox"), "https://stackoverflow.com/search?q=flexbox");
    // The chip stays after the search, as the text does; a click on it takes it away.
    assert.equal(await app.exec(`return document.getElementById("search-chip-name").textContent`), "Stack Overflow");
    await click(app, "#search-chip");
    assert.equal(await app.exec(`return document.getElementById("search-chip").classList.contains("hidden")`), true);
  });

  test("a custom engine's keyword: 'zz test' goes to it; a duplicate keyword is refused", async () => {
    const addEngine = async (name, url, keyword) => {
      for (const id of ["#engine-name", "#engine-url", "#engine-keyword"]) await clearField(app, id);
      await type(app, "#engine-name", name);
      await type(app, "#engine-url", url);
      await type(app, "#engine-keyword", keyword);
      await click(app, "#add-engine-btn");
      // The form's message, beside the field or the button it is about.
      return app.exec(`const l = [...document.querySelectorAll("#section-engines .field-msg")].find((m) => m.textContent); return l ? l.textContent : ""`);
    };
    await openSettings(app);
    assert.equal(await addEngine("Zed", "https://zed.example/find?q={q}", "zz"), "Moteur ajouté.");
    assert.equal(await addEngine("Twin", "https://twin.example/?q={q}", "ZZ"), "Ce mot-clé est déjà utilisé par un autre moteur.");
    const engines = JSON.parse((await store(app))["zb-custom-engines"]);
    assert.deepEqual(engines.map((e) => [e.name, e.keyword]), [["Zed", "zz"]]);
    await closeSettings(app);
    const before_ = server.requests.length;
    assert.equal(await searchWithEnter("zz test"), "https://www.google.com/search?q=zz%20test", "no keyword without the marker or Tab");
    assert.equal(await searchWithEnter("@zz test"), "https://zed.example/find?q=test");
    await click(app, "#search-chip");
    assert.equal(server.requests.length, before_, "a custom engine gets no suggestions");
  });

  test("with the switch off nothing typed reaches the server, and Enter still searches", async () => {
    await openSettings(app);
    await click(app, "#suggest-enable + .switch-slider");
    assert.equal((await store(app))["zb-suggest"], "off");
    await closeSettings(app);
    const before_ = server.requests.length;
    await typeInBox("private words");
    await sleep(1200);
    assert.equal(server.requests.length, before_);
    assert.deepEqual(await suggestionRows(), []);
    await keys(app, KEY.Enter);
    opened += 1;
    assert.equal(await browser.nth(opened), "https://www.google.com/search?q=private%20words");
    assert.equal(server.requests.length, before_);
  });
});

// A word typed with real keys while installed applications and the suggestion service both
// answer: how many times the page asks the host to reshape its window per keystroke (counted in
// the host's own log of commands), the consent row, and clicks reaching each row's destination.
describe("a word typed with applications and suggestions answering", () => {
  const ENTRIES = [
    { id: "zb-zibcalc.desktop", name: "Zibcalc", exec: "zb-zibcalc-standin", icon: "zb-calc" },
    { id: "zb-zibnotes.desktop", name: "Zibnotes", exec: "zb-zibnotes-standin", icon: "zb-notes" },
    { id: "zb-zibterm.desktop", name: "Zibterm", exec: "zb-zibterm-standin" },
  ];
  let display, server, app, browser, tree, home;
  let opened = 0;

  const fits = () => app.proc.out.stderr.split("\n").filter((l) => /command open_results from/.test(l)).length;
  const offers = () => app.exec(`return document.querySelectorAll("#search-history .suggest-offer").length`);
  const boxValue = () => app.exec(`return document.getElementById("search-input").value`);
  const middleOf = (css) =>
    app.exec(`const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];`, [css]);

  async function launch() {
    app = new App(display, { home, env: { ...tree.env, ZB_SUGGEST_BASE: server.base }, args: ["--verbose"] });
    await app.start();
    await app.use("index.html");
    await barReady(app);
    await barWindow(app);
  }

  /** Empties the box with real keys and leaves the panel closed. */
  async function emptyBox() {
    await display.x("xdotool", ["key", "ctrl+a", "BackSpace", "Escape", "Escape"]);
    await waitFor(async () => (await boxValue()) === "", { what: "the box emptied" });
  }

  before(async () => {
    display = await startDisplay();
    server = await startSuggestServer((site, text) => openSearch(text, [text + " one", text + " two"]));
    home = makeHome();
    browser = registerBrowser(home);
    tree = makeAppsTree(home, ENTRIES);
    await launch();
    await app.exec(`localStorage.setItem("zb-history", JSON.stringify(["zibra history"]))`);
  });
  after(async () => {
    await cleanUp({ display, app, home: app?.home });
    await server?.close();
  });

  test("the offer shows once; no sends nothing typed; the switch stays", async () => {
    await xClick(app, ...(await middleOf("#search-input")));
    await display.x("xdotool", ["type", "--delay", "60", "zib"]);
    await waitFor(async () => (await offers()) === 1, { what: "the suggestions offer" });
    assert.match(await app.exec(`return document.querySelector("#search-history .suggest-offer").textContent`), /Suggestions de Google/);
    await sleep(800);
    assert.equal(server.requests.length, 0, "nothing typed leaves before the answer");
    await xClick(app, ...(await middleOf("#search-history .suggest-no")));
    await waitFor(async () => (await offers()) === 0, { what: "the offer gone after no" });
    assert.equal((await store(app))["zb-suggest"], "off");
    await display.x("xdotool", ["type", "--delay", "60", "ra"]);
    await sleep(1000);
    assert.equal(server.requests.length, 0, "no sends nothing");
    assert.equal(await offers(), 0, "the offer is not made again");
    await emptyBox();
    await openSettings(app);
    assert.equal(await app.exec(`return document.getElementById("suggest-enable").checked`), false);
    await closeSettings(app);
  });

  test("yes is remembered across a restart; typing a word reshapes the window at most once per keystroke", async () => {
    await app.exec(`localStorage.removeItem("zb-suggest")`);
    await app.stop({ keepHome: true });
    await launch();
    await xClick(app, ...(await middleOf("#search-input")));
    await display.x("xdotool", ["type", "--delay", "60", "z"]);
    await waitFor(async () => (await offers()) === 1, { what: "the suggestions offer" });
    // Rows still to come (the applications') would move the button under the pointer, where a
    // click only highlights; the window still growing would move it on the screen.
    await waitFor(async () => {
      const w = await app.window("main");
      const [busy, vw, vh] = await app.exec(`return [document.getElementById("search-results").getAttribute("aria-busy"),
        innerWidth * devicePixelRatio, innerHeight * devicePixelRatio]`);
      return busy === "false" && Math.round(vw) === w.width && Math.round(vh) === w.height ? true : null;
    }, { what: "the offer, the panel and its window settled" });
    await xClick(app, ...(await middleOf("#search-history .suggest-yes")));
    await waitFor(() => server.requests.some((r) => r.text === "z"), { what: "the request after yes" });
    assert.equal((await store(app))["zb-suggest"], "on");
    await emptyBox();
    await app.stop({ keepHome: true });
    await launch();
    assert.equal((await store(app))["zb-suggest"], "on", "kept across the restart");

    await xClick(app, ...(await middleOf("#search-input")));
    await waitFor(async () => (await app.window("main")).height > 64, { what: "the panel's window" });
    await sleep(500);
    const perKey = [];
    for (const letter of "zibcalc") {
      const before_ = fits();
      await display.x("xdotool", ["type", letter]);
      // The applications and the suggestions both answer well within this pause.
      await sleep(900);
      perKey.push(fits() - before_);
    }
    console.log(`open_results per keystroke typing "zibcalc" one key at a time: ${perKey.join(" ")}`);
    assert.ok(perKey.every((n) => n <= 1), perKey.join(" "));
    assert.equal(await offers(), 0);
    const rows = await app.exec(`return [...document.querySelectorAll('#search-history [role="option"]')].map((r) => r.textContent)`);
    // The application named exactly the typed word comes before the web search.
    assert.deepEqual(rows, ["Zibcalc", "Rechercher zibcalc sur Google", "zibcalc one", "zibcalc two"]);
    await emptyBox();

    // Typed at a person's pace, the whole word.
    await xClick(app, ...(await middleOf("#search-input")));
    await sleep(500);
    const before_ = fits();
    await display.x("xdotool", ["type", "--delay", "120", "zibnotes"]);
    await sleep(1500);
    const total = fits() - before_;
    console.log(`open_results for "zibnotes" typed at 120 ms a key: ${total} for 8 keystrokes`);
    assert.ok(total <= 8, String(total));
  });

  test("a click on a suggestion, a history row and an application row each reaches its own destination", async () => {
    const click_ = async (css) => xClick(app, ...(await middleOf(css)));
    server.respond = (site, text) => openSearch(text, ["gh actions", "so what"]);
    await emptyBox();
    await click_("#search-input");
    await display.x("xdotool", ["type", "--delay", "60", "so"]);
    await waitFor(async () => app.exec(`return document.querySelectorAll("#search-history .result-suggest").length === 2 &&
      document.getElementById("search-results").getAttribute("aria-busy") === "false"`), { what: "two suggestions, the panel settled" });
    await click_("#search-history .result-suggest");
    opened += 1;
    assert.equal(await browser.nth(opened), "https://www.google.com/search?q=gh%20actions");

    await app.exec(`localStorage.setItem("zb-history", JSON.stringify([{ q: "cats", site: "youtube" }, "cats"]))`);
    await emptyBox();
    await click_("#search-input");
    await display.x("xdotool", ["type", "--delay", "60", "cat"]);
    // Aimed once every kind has answered "cat": no row moves under the pointer on its way.
    await waitFor(async () => app.exec(`return document.querySelectorAll("#search-history .history-item").length === 2 &&
      document.getElementById("search-results").getAttribute("aria-busy") === "false"`), { what: "two history rows, the panel settled" });
    const [x, y] = await app.exec(`const row = [...document.querySelectorAll("#search-history .history-item")].find((r) => r.textContent.includes("YouTube"));
      const r = row.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];`);
    await xClick(app, x, y);
    opened += 1;
    assert.equal(await browser.nth(opened), "https://www.youtube.com/results?search_query=cats");

    await emptyBox();
    await click_("#search-input");
    await display.x("xdotool", ["type", "--delay", "60", "zibterm"]);
    await waitFor(async () => app.exec(`return document.querySelectorAll("#search-history .result-app").length === 1 &&
      document.getElementById("search-results").getAttribute("aria-busy") === "false"`), { what: "the application row, the panel settled" });
    await click_("#search-history .result-app");
    await waitFor(() => existsSync(tree.log) && readFileSync(tree.log, "utf8").includes("zb-zibterm-standin"), { what: "the application started" });
  });

  test("screens: above a bottom bar the nearest row comes first; Arabic; a 200-character query keeps the site's name whole", async () => {
    server.respond = (site, text) => openSearch(text, [text + " one", text + " two"]);
    await emptyBox();
    // Stored as well, so that the page's start-up after a reload puts it back there.
    const toBottom = async () => {
      await app.invoke("set_bar_position", { x: 60, y: 1016 });
      await app.invoke("restore_bar", { x: 60, y: 1016 });
      await barAt(app, { x: 60, y: 1016, width: 1860, height: 64 });
    };
    const settled = (what) =>
      waitFor(
        () => app.exec(`return document.documentElement.classList.contains("results-up") &&
          document.querySelectorAll("#search-history .result-app").length === 3 &&
          document.querySelectorAll("#search-history .result-suggest").length === 2`),
        { what },
      );
    const tops = () => app.exec(`return [...document.querySelectorAll('#search-history [role="option"]')].map((r) => r.getBoundingClientRect().top)`);
    for (const [lang, file] of [["fr", "results-above-bottom-bar.png"], ["ar", "results-arabic.png"]]) {
      await reloadWith(app, { "zb-lang": lang });
      await toBottom();
      await xClick(app, ...(await middleOf("#search-input")));
      await display.x("xdotool", ["type", "--delay", "60", "zib"]);
      await settled(`the panel above the bar (${lang})`);
      await sleep(400);
      const seen = await tops();
      assert.ok(seen.length === 6 && seen.every((top, i) => i === 0 || top < seen[i - 1]), `the first row is the lowest: ${seen}`);
      // Up from the web row goes to the row seen above it.
      await display.x("xdotool", ["key", "Up"]);
      assert.equal(await app.exec(`return document.getElementById("search-input").getAttribute("aria-activedescendant")`), "result-row-1");
      await display.screenshot(file);
      if (lang === "ar") {
        assert.equal(await app.exec(`return document.querySelector("#search-history .result-web .result-sentence").getAttribute("dir")`), "rtl");
      }
      await emptyBox();
    }
    await reloadWith(app, { "zb-lang": "fr" });
    await toBottom();
    await xClick(app, ...(await middleOf("#search-input")));
    await type(app, "#search-input", "zibquery ".repeat(23).slice(0, 200));
    await waitFor(async () => (await boxValue()).length === 200, { what: "the 200 characters" });
    await sleep(1000);
    const site = await app.exec(`const s = document.querySelector("#search-history .result-web .result-site");
      const r = s.getBoundingClientRect(); const d = document.getElementById("search-history").getBoundingClientRect();
      return { text: s.textContent, left: r.left, right: r.right, panelLeft: d.left, panelRight: d.right, whole: s.scrollWidth <= s.clientWidth + 1 };`);
    assert.equal(site.text, "Google");
    assert.ok(site.whole && site.left >= site.panelLeft && site.right <= site.panelRight, JSON.stringify(site));
    await display.screenshot("results-long-query.png");
    await emptyBox();
  });
});
