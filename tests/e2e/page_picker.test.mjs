// The site picker in the real program: its centred window, its list, the ways it closes and
// the bar's return to exactly where it was, its custom group and its language.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { waitFor, sleep } from "./lib/harness.mjs";
import {
  startDisplay,
  startBar,
  startWeatherServer,
  click,
  type,
  keys,
  KEY,
  store,
  windowBecomes,
  xClick,
  openShadow,
  inShadow,
  shadowLog,
  closeShadow,
  openSettings,
  closeSettings,
} from "./lib/page_helpers.mjs";

const GROUPS = ["🔎 Moteurs", "👥 Réseaux sociaux", "🛍️ Marketplace", "🎬 Médias", "💬 Communautés", "💻 Tech", "🤖 IA"];
const SITES = [
  "google", "bing", "duckduckgo",
  "instagram", "tiktok", "x", "facebook", "reddit", "linkedin",
  "amazon", "ebay", "leboncoin", "vinted", "aliexpress",
  "youtube", "twitch", "spotify", "netflix",
  "quora", "discord",
  "github", "stackoverflow", "huggingface", "npm",
  "chatgpt", "claude", "gemini", "perplexity", "copilot", "grok", "deepseek",
];
// The panel's window on a 1920 × 1080 screen.
const PICKER = { width: 560, height: 640, x: (1920 - 560) / 2, y: (1080 - 640) / 2 };

describe("site picker", () => {
  let display;
  let weather;
  let app;
  let home; // where the bar is put before each opening

  const menu = () =>
    app.exec(`
      const m = document.getElementById("site-menu");
      return {
        titles: [...m.querySelectorAll(".site-group")].map((g) => g.textContent),
        sites: [...m.querySelectorAll(".site-item")].map((i) => i.dataset.site),
        names: [...m.querySelectorAll(".site-item")].map((i) => i.querySelector("span").textContent),
        order: [...m.children].map((c) => (c.classList.contains("site-group") ? "G" : "I")).join(""),
      };`);
  const view = () =>
    app.exec(`return {
      picker: !document.getElementById("site-picker-modal").classList.contains("hidden"),
      barLaidOut: document.querySelector(".bar").getClientRects().length > 0,
      site: document.getElementById("site-current-name").textContent,
      stored: localStorage.getItem("zb-site"),
    }`);

  async function openPicker() {
    await click(app, "#site-current");
    await windowBecomes(app, PICKER, "the picker's centred size");
    await waitFor(async () => (await view()).picker, { what: "the picker shown" });
  }
  async function barBack() {
    return windowBecomes(app, { ...home, width: 1860, height: 64 }, "the bar's place");
  }

  before(async () => {
    display = await startDisplay();
    weather = await startWeatherServer();
    ({ app } = await startBar(display, { weatherBase: weather.base }));
    // Away from the screen's edges, so that a return to the wrong place shows.
    const moved = await app.windowOp("setLogicalPosition", 37, 301);
    assert.equal(moved.ok, true, JSON.stringify(moved));
    const w = await windowBecomes(app, { x: 37, y: 301 }, "the bar moved");
    home = { x: w.x, y: w.y };
  });

  after(async () => {
    await app?.stop();
    await weather?.close();
    await display?.stop();
  });

  test("opens as a 560 × 640 window centred on the screen, listing seven groups and 31 sites", async () => {
    await openPicker();
    const m = await menu();
    assert.deepEqual(m.titles, GROUPS);
    assert.deepEqual(m.sites, SITES);
    assert.equal(m.order, "GIIIGIIIIIIGIIIIIGIIIIGIIGIIIIGIIIIIII");
    assert.equal(m.names[SITES.indexOf("copilot")], "Microsoft Copilot");
    assert.equal((await view()).barLaidOut, false, "the bar is out of the layout while the picker shows");
    const img = await app.exec(`const i = document.querySelector("#site-menu .site-item img.favicon"); return [i.width, i.height, i.loading, i.alt]`);
    assert.deepEqual(img, [17, 17, "lazy", ""]);
  });

  test("choosing a site stores it, shows it in the bar and puts the bar back where it was", async () => {
    await click(app, '#site-menu .site-item[data-site="youtube"]');
    await barBack();
    assert.deepEqual(await view(), { picker: false, barLaidOut: true, site: "YouTube", stored: "youtube" });
  });

  test("choosing the site already selected still stores it, closes and puts the bar back", async () => {
    await app.exec(`localStorage.removeItem("zb-site")`);
    await openPicker();
    await click(app, '#site-menu .site-item[data-site="youtube"]');
    await barBack();
    assert.deepEqual(await view(), { picker: false, barLaidOut: true, site: "YouTube", stored: "youtube" });
  });

  test("Escape, the close button and a click on the overlay close it; a click on the card does not", async () => {
    await openPicker();
    await keys(app, KEY.Escape);
    await barBack();
    assert.equal((await view()).picker, false);

    await openPicker();
    await click(app, "#picker-close");
    await barBack();

    await openPicker();
    // Real pointer clicks: first on the card's header away from its controls…
    const spot = await app.exec(`
      const card = document.querySelector("#site-picker-modal .modal-card").getBoundingClientRect();
      const close = document.getElementById("picker-close").getBoundingClientRect();
      const x = Math.round(close.left - 40), y = Math.round(card.top + 6);
      const hit = document.elementFromPoint(x, y);
      return { x, y, inCard: !!hit.closest(".modal-card"), control: !!hit.closest("button, a, input") };`);
    assert.deepEqual([spot.inCard, spot.control], [true, false]);
    await xClick(app, spot.x, spot.y);
    await sleep(400);
    assert.equal((await view()).picker, true, "a click inside the card keeps the picker open");
    assert.equal((await app.window("main")).width, PICKER.width);
    // …then on the overlay around the card.
    const around = await app.exec(`
      const card = document.querySelector("#site-picker-modal .modal-card").getBoundingClientRect();
      const x = Math.round(card.left / 2), y = Math.round(card.top + card.height / 2);
      return { x, y, overlay: document.elementFromPoint(x, y).id };`);
    assert.equal(around.overlay, "site-picker-modal");
    await xClick(app, around.x, around.y);
    await barBack();
    assert.equal((await view()).picker, false);
  });

  test("an engine added in the settings makes an eighth group; a language change translates the titles", async () => {
    await openSettings(app);
    await type(app, "#engine-name", "Moteur maison");
    await type(app, "#engine-url", "https://search.example.org/find?q={q}");
    await click(app, "#add-engine-btn");
    const [engine] = JSON.parse((await store(app))["zb-custom-engines"]);
    await closeSettings(app);
    await barBack();

    await openPicker();
    let m = await menu();
    assert.deepEqual(m.titles, [...GROUPS, "⚙️ Personnalisés"]);
    assert.deepEqual(m.sites, [...SITES, `custom:${engine.id}`]);
    assert.equal(m.names.at(-1), "Moteur maison");
    await click(app, `#site-menu .site-item[data-site="custom:${engine.id}"]`);
    await barBack();
    assert.deepEqual(await view(), { picker: false, barLaidOut: true, site: "Moteur maison", stored: `custom:${engine.id}` });

    await openSettings(app);
    await click(app, '.lang-card[data-lang="en"]');
    await closeSettings(app);
    await barBack();
    await openPicker();
    m = await menu();
    assert.deepEqual(m.titles, [
      "🔎 Search engines",
      "👥 Social media",
      "🛍️ Marketplace",
      "🎬 Media",
      "💬 Communities",
      "💻 Tech",
      "🤖 AI",
      "⚙️ Custom",
    ]);
    const heading = await app.exec(`return [...document.querySelectorAll("#site-picker-modal [data-i18n]")].map((e) => e.textContent)`);
    assert.deepEqual(heading, ["Choose a site or search engine", "Web search, social, media, AI…"]);
    await keys(app, KEY.Escape);
    await barBack();
  });

  test("the picker asks for its window without waiting, and shows the bar again without waiting for the host", async () => {
    // A recording copy of the page whose host never answers the two window commands.
    await openShadow(app, {
      // Until the test is ready the copy's window commands answer at once without reaching the
      // host, so that the copy's start-up leaves the real bar where it is.
      stub: `(command) => command === "set_ui_mode" || command === "restore_bar"
        ? (window.__zbShadowReady ? new Promise(() => {}) : Promise.resolve(null))
        : undefined`,
    });
    await waitFor(async () => (await shadowLog(app)).some((e) => e.command === "get_weather"), { what: "the copy's start-up" });
    await app.exec(`window.__zbShadowReady = true`);
    await inShadow(app, `document.getElementById("settings-modal").classList.remove("hidden"); document.getElementById("site-current").click();`);
    const opened = await waitFor(
      () =>
        inShadow(
          app,
          `return !document.getElementById("site-picker-modal").classList.contains("hidden") && {
             settings: !document.getElementById("settings-modal").classList.contains("hidden"),
             bar: document.querySelector(".bar").classList.contains("hidden-by-modal"),
             items: document.querySelectorAll("#site-menu .site-item").length };`,
        ),
      { what: "the copy's picker shown" },
    );
    assert.deepEqual(opened, { settings: false, bar: true, items: 32 });
    await inShadow(app, `document.querySelector('#site-menu .site-item[data-site="github"]').click()`);
    const closed = await inShadow(
      app,
      `return { picker: !document.getElementById("site-picker-modal").classList.contains("hidden"),
                bar: document.querySelector(".bar").classList.contains("hidden-by-modal"),
                site: currentSite };`,
    );
    assert.deepEqual(closed, { picker: false, bar: false, site: "github" });
    const log = (await shadowLog(app)).filter((e) => e.command === "set_ui_mode" || e.command === "restore_bar");
    assert.deepEqual(
      log.map((e) => [e.command, "settled" in e]),
      [["set_ui_mode", true], ["set_ui_mode", false], ["restore_bar", false]],
    );
    assert.deepEqual(log[1].args, { mode: "picker" });
    assert.deepEqual(log[2].args, home);
    await closeShadow(app);
    // The copy's window commands never reached the host: the bar still sits at its place.
    await barBack();
  });
});
