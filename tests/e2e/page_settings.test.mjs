// The settings panel in the real program: its centred window and the bar's exact return,
// theme, transparency, language, city, weather and start-at-login controls, the about section
// and legal links at a stand-in browser, Escape, and screenshots in both themes.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { waitFor, sleep } from "./lib/harness.mjs";
import {
  startDisplay,
  startBar,
  startWeatherServer,
  click,
  clearField,
  type,
  keys,
  KEY,
  store,
  windowBecomes,
  xClick,
  reloadWith,
  parseColor,
  screenshotShowing,
  openShadow,
  inShadow,
  shadowLog,
  closeShadow,
} from "./lib/page_helpers.mjs";

const CODES = ["fr", "en", "es", "de", "pt", "zh", "hi", "ar", "ru", "id", "ja", "it", "tr", "ko", "nl", "pl", "vi"];
// The panel's window on a 1920 × 1080 screen.
const PANEL = { width: 720, height: 840, x: (1920 - 720) / 2, y: (1080 - 840) / 2 };
const MAKER = "https://zibrel.com";

describe("settings panel", () => {
  let display;
  let weather;
  let app;
  let browser;
  let home;

  const panelShown = () => app.exec(`return !document.getElementById("settings-modal").classList.contains("hidden")`);
  async function openPanel() {
    await click(app, "#settings-btn");
    await windowBecomes(app, PANEL, "the panel's centred size");
    assert.equal(await panelShown(), true);
  }
  async function barBack() {
    return windowBecomes(app, { ...home, width: 1860, height: 64 }, "the bar's place");
  }
  const autostartEntry = () => join(app.xdg.XDG_CONFIG_HOME, "autostart", "zibrel-toolbar.desktop");

  before(async () => {
    display = await startDisplay();
    weather = await startWeatherServer();
    ({ app, browser } = await startBar(display, { weatherBase: weather.base }));
    const moved = await app.windowOp("setLogicalPosition", 41, 517);
    assert.equal(moved.ok, true, JSON.stringify(moved));
    const w = await windowBecomes(app, { x: 41, y: 517 }, "the bar moved");
    home = { x: w.x, y: w.y };
  });

  after(async () => {
    await app?.stop();
    await weather?.close();
    await display?.stop();
  });

  test("opens as a 720 × 840 window centred on the screen and closes back to exactly where the bar was", async () => {
    await openPanel();
    const page = await app.exec(`
      const o = document.getElementById("settings-modal").getBoundingClientRect();
      return {
        bar: document.querySelector(".bar").getClientRects().length,
        overlay: [o.left, o.top, o.width, o.height],
        window: [innerWidth, innerHeight],
        version: document.getElementById("modal-version").textContent,
        bg: getComputedStyle(document.getElementById("settings-modal")).backgroundColor,
      };`);
    assert.equal(page.bar, 0, "the bar is out of the layout");
    assert.deepEqual(page.overlay, [0, 0, ...page.window]);
    assert.deepEqual(page.window, [720, 840]);
    assert.equal(page.version, "v1.0.0 — zibrel-toolbar");
    // The card's own colour: no square of another shows around the card.
    assert.deepEqual(parseColor(page.bg), { rgb: [0x22, 0x16, 0x33], a: 1 });
    await click(app, "#modal-close");
    await barBack();
    assert.equal(await panelShown(), false);
    assert.equal(await app.exec(`return document.querySelector(".bar").getClientRects().length`), 1);
  });

  test("a click on the overlay leaves the panel open; Escape closes it; Escape with nothing open does nothing", async () => {
    await openPanel();
    const spot = await app.exec(`
      const card = document.querySelector("#settings-modal .modal-card").getBoundingClientRect();
      const x = Math.round(card.left / 2), y = 420;
      return { x, y, id: document.elementFromPoint(x, y).id };`);
    assert.equal(spot.id, "settings-modal");
    await xClick(app, spot.x, spot.y);
    await sleep(400);
    assert.equal(await panelShown(), true);
    assert.equal((await app.window("main")).width, PANEL.width);
    await keys(app, KEY.Escape);
    await barBack();
    assert.equal(await panelShown(), false);

    // Nothing open: Escape sends nothing and changes nothing (seen in a recording copy).
    await openShadow(app, { stub: `(c) => (c === "set_ui_mode" || c === "restore_bar" ? Promise.resolve(null) : undefined)` });
    await waitFor(async () => (await shadowLog(app)).some((e) => e.command === "get_weather"), { what: "the copy's start-up" });
    const before_ = (await shadowLog(app)).length;
    const classes = `return [document.querySelector(".bar").className, document.getElementById("settings-modal").className, document.getElementById("site-picker-modal").className]`;
    const was = await inShadow(app, classes);
    await inShadow(app, `document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }))`);
    await sleep(200);
    assert.deepEqual(await inShadow(app, classes), was);
    assert.equal((await shadowLog(app)).length, before_);
    await closeShadow(app);
    await keys(app, KEY.Escape);
    await sleep(300);
    assert.deepEqual(await app.window("main"), await barBack());
  });

  test("opening and closing in their order: shown before the mode is asked, both waits, the picker hidden first", async () => {
    await openShadow(app, {
      stub: `(c) => c === "set_ui_mode" || c === "restore_bar" ? (window.__hold ? new Promise(() => {}) : Promise.resolve(null)) : undefined`,
    });
    await waitFor(async () => (await shadowLog(app)).some((e) => e.command === "get_weather"), { what: "the copy's start-up" });
    await app.exec(`window.__hold = true`);
    const state = `return {
      settings: !document.getElementById("settings-modal").classList.contains("hidden"),
      picker: !document.getElementById("site-picker-modal").classList.contains("hidden"),
      bar: document.querySelector(".bar").classList.contains("hidden-by-modal"),
      opened: window.__opened === true, closed: window.__closed === true }`;
    await inShadow(app, `document.getElementById("site-picker-modal").classList.remove("hidden");
      openModal().then(() => { window.__opened = true; });`);
    const opened = await waitFor(async () => {
      const s = await inShadow(app, state);
      return s.settings ? s : null;
    }, { what: "the copy's panel" });
    assert.deepEqual(opened, { settings: true, picker: false, bar: true, opened: false, closed: false });
    const modes = (await shadowLog(app)).filter((e) => e.command === "set_ui_mode");
    assert.deepEqual(modes.at(-1).args, { mode: "settings" });
    assert.equal("settled" in modes.at(-1), false);

    // With the picker showing, closing stops after hiding the panel.
    await inShadow(app, `document.getElementById("site-picker-modal").classList.remove("hidden");
      closeModal().then(() => { window.__closed = true; });`);
    await sleep(100);
    assert.deepEqual(await inShadow(app, state), { settings: false, picker: true, bar: true, opened: false, closed: true });
    assert.equal((await shadowLog(app)).some((e) => e.command === "restore_bar"), false);

    // Without it, closing shows the bar and waits for "restore_bar" with the saved place.
    await inShadow(app, `document.getElementById("site-picker-modal").classList.add("hidden");
      document.getElementById("settings-modal").classList.remove("hidden");
      window.__closed = false;
      closeModal().then(() => { window.__closed = true; });`);
    await sleep(100);
    assert.deepEqual(await inShadow(app, state), { settings: false, picker: false, bar: false, opened: false, closed: false });
    const restore = (await shadowLog(app)).filter((e) => e.command === "restore_bar");
    assert.deepEqual(restore.map((e) => e.args), [home]);
    await closeShadow(app);
    await barBack();
  });

  test("the light theme applies at once and keeps the grid's mark; screenshots of the open panel in both themes", async () => {
    await openPanel();
    await click(app, "#theme-light");
    const light = await app.exec(`return {
      theme: document.documentElement.getAttribute("data-theme"),
      stored: localStorage.getItem("zb-theme"),
      active: [...document.querySelectorAll(".lang-card.active")].map((c) => c.dataset.lang),
      bg: getComputedStyle(document.getElementById("settings-modal")).backgroundColor,
    }`);
    assert.deepEqual({ ...light, bg: parseColor(light.bg).rgb }, { theme: "light", stored: "light", active: ["fr"], bg: [0xef, 0xe8, 0xfa] });
    await app.exec(`document.activeElement && document.activeElement.blur(); document.querySelector("#settings-modal .modal-body").scrollTop = 0`);
    // The overlay paints the whole window in the card's colour: nothing of the desktop shows.
    const corner = [PANEL.x + 3, PANEL.y + PANEL.height - 3];
    await screenshotShowing(display, "page-settings-light.png", corner, [0xef, 0xe8, 0xfa], 8);

    await click(app, "#theme-dark");
    assert.equal(await app.exec(`return document.documentElement.getAttribute("data-theme")`), "dark");
    assert.equal((await store(app))["zb-theme"], "dark");
    await app.exec(`document.activeElement && document.activeElement.blur()`);
    await screenshotShowing(display, "page-settings-dark.png", corner, [0x22, 0x16, 0x33], 8);
    // Scrolled to the end: the shortcut list, the about section and the footer.
    await app.exec(`const b = document.querySelector("#settings-modal .modal-body"); b.scrollTop = b.scrollHeight`);
    await sleep(300);
    await display.screenshot("page-settings-dark-end.png");
    await app.exec(`document.querySelector("#settings-modal .modal-body").scrollTop = 0`);
  });

  // This display runs no compositing manager: the choice is stored, and the bar stays opaque
  // with a note beside the list saying why (the see-through bar under a compositor is
  // a_day_screens' and page_foundation's).
  test("the transparency list stores its value; without a compositing manager the bar stays opaque and the note says why", async () => {
    for (const value of ["40", "10", "0"]) {
      await click(app, `#transparency-select option[value="${value}"]`);
      await waitFor(async () => (await store(app))["zb-transparency"] === value, { what: `"${value}" stored` });
      assert.deepEqual(
        await app.exec(`return [document.documentElement.style.getPropertyValue("--bar-opacity"),
          getComputedStyle(document.querySelector(".bar")).backdropFilter,
          document.getElementById("transparency-note").getClientRects().length > 0]`),
        ["1", "none", true],
      );
    }
  });

  test("a language choice rewrites every text of the page and panels and rebuilds the three lists", async () => {
    assert.equal(await app.exec(`return document.getElementById("modal-version").textContent`), "v1.0.0 — zibrel-toolbar");
    for (const code of [...CODES.slice(1), "fr"]) {
      await click(app, `.lang-card[data-lang="${code}"]`);
      const wrong = await app.exec(
        `const code = arguments[0];
         const dict = i18nDict(code);
         const out = [];
         for (const e of document.querySelectorAll("[data-i18n]")) {
           const want = dict[e.dataset.i18n];
           const got = e.tagName === "INPUT" ? e.placeholder : e.textContent;
           if (got !== want) out.push(e.dataset.i18n + ": " + got);
         }
         for (const e of document.querySelectorAll("[data-i18n-title]")) {
           if (e.title !== dict[e.dataset.i18nTitle]) out.push("title " + e.dataset.i18nTitle + ": " + e.title);
         }
         const groups = [...document.querySelectorAll("#site-menu .site-group")].map((g) => g.textContent.split(" ").slice(1).join(" "));
         const groupKeys = ["grp.engines", "grp.social", "grp.market", "grp.media", "grp.communities", "grp.tech", "grp.ai"];
         if (JSON.stringify(groups) !== JSON.stringify(groupKeys.map((k) => dict[k]))) out.push("groups: " + groups);
         const empty = document.querySelector("#engine-list .engine-empty");
         if (!empty || empty.textContent !== dict["engines.empty"]) out.push("engine list");
         const badges = [...document.querySelectorAll("#shortcut-list .shortcut-badge")].map((b) => b.textContent);
         if (badges.length !== 6 || badges.some((b) => b !== dict["sh.default"])) out.push("badges: " + badges);
         if (document.getElementById("about-text").textContent !== dict["about.text"]) out.push("about");
         if (document.getElementById("footnote").textContent !== dict["footer.rights"]) out.push("footer");
         const active = [...document.querySelectorAll(".lang-card.active")].map((c) => c.dataset.lang);
         if (JSON.stringify(active) !== JSON.stringify([code])) out.push("mark: " + active);
         if (localStorage.getItem("zb-lang") !== code) out.push("stored: " + localStorage.getItem("zb-lang"));
         const values = [...document.getElementById("transparency-select").options].map((o) => o.value).join(",");
         if (values !== "0,10,20,30,40") out.push("options: " + values);
         return out;`,
        [code],
      );
      assert.deepEqual(wrong, [], code);
    }
    const en = await app.exec(`return [I18N.en["settings.title"], I18N.en["weather.cityLabel"], I18N.en["sh.default"]]`);
    assert.deepEqual(en, ["Settings", "Default city", "Default"]);
    // The subtitle holds the version, no catalogue text: a change of language leaves it.
    assert.equal(await app.exec(`return document.getElementById("modal-version").textContent`), "v1.0.0 — zibrel-toolbar");
  });

  test("emptying the city stores it empty, keeps the field empty and asks the weather for Paris", async () => {
    await clearField(app, "#weather-city");
    await click(app, "#weather-city");
    await type(app, "#weather-city", "Lyon" + KEY.Enter);
    await waitFor(() => weather.requests.at(-1)?.city === "Lyon", { what: "Lyon asked" });
    const asked = weather.requests.length;
    await clearField(app, "#weather-city");
    await waitFor(async () => (await store(app))["zb-city"] === "", { what: "an empty city stored" });
    await waitFor(() => weather.requests.length > asked, { what: "a weather request" });
    assert.deepEqual(weather.requests.slice(asked).map((r) => r.city), ["Paris"]);
    assert.equal(await app.exec(`return document.getElementById("weather-city").value`), "");
  });

  test("the start-at-login switch writes its setting and the session's autostart entry comes and goes", async () => {
    assert.ok(existsSync(autostartEntry()), "registered at start");
    assert.equal(await app.exec(`return document.getElementById("autostart-enable").checked`), true);
    await click(app, "#autostart-enable + .switch-slider");
    assert.equal((await store(app))["zb-autostart"], "off");
    await waitFor(() => !existsSync(autostartEntry()), { what: "the entry removed" });
    await click(app, "#autostart-enable + .switch-slider");
    assert.equal((await store(app))["zb-autostart"], "on");
    await waitFor(() => existsSync(autostartEntry()), { what: "the entry back" });
  });

  test("the legal links open the maker's pages in the browser; the about section has its texts and year", async () => {
    const base = browser.urls().length;
    for (const id of ["legal-tos", "legal-privacy", "legal-site"]) await click(app, `#${id}`);
    await browser.nth(base + 3);
    assert.deepEqual(browser.urls().slice(base), [`${MAKER}/conditions-utilisation`, `${MAKER}/confidentialite`, MAKER]);
    const about = await app.exec(`return {
      url: location.href,
      year: document.getElementById("legal-year").textContent,
      site: document.getElementById("legal-site").textContent,
      about: document.getElementById("about-text").textContent,
      hrefs: ["legal-tos", "legal-privacy", "legal-site"].map((id) => document.getElementById(id).getAttribute("href")),
    }`);
    assert.deepEqual(about, {
      url: "zibrel://app/index.html",
      year: String(new Date().getFullYear()),
      site: "zibrel.com",
      about: "Zibrel Toolbar — écosystème Zibrel officiel. Une barre d'outils intelligente signée ZIBREL.",
      hrefs: ["#", "#", "#"],
    });
    // The splash names the same address.
    const splash = await app.execAsync(`fetch("splash.html").then((r) => r.text()).then(done)`);
    assert.match(splash, /zibrel\.com/);
    await keys(app, KEY.Escape);
    await barBack();
  });

  test("after a restart: the switches, an empty city shown as Paris, and a stored 15 % with no list entry", async () => {
    await openPanel();
    await click(app, "#autostart-enable + .switch-slider");
    await click(app, "#weather-enable + .switch-slider");
    await waitFor(() => !existsSync(autostartEntry()), { what: "the entry removed" });
    await keys(app, KEY.Escape);
    await barBack();
    await reloadWith(app, { "zb-transparency": "15" });
    const page = await app.exec(`return {
      autostart: document.getElementById("autostart-enable").checked,
      weatherOn: document.getElementById("weather-enable").checked,
      weatherShown: document.getElementById("weather").getClientRects().length > 0,
      city: document.getElementById("weather-city").value,
      option: document.getElementById("transparency-select").selectedIndex,
      opacity: document.documentElement.style.getPropertyValue("--bar-opacity"),
    }`);
    // Opaque on this display, which runs no compositing manager.
    assert.deepEqual(page, { autostart: false, weatherOn: false, weatherShown: false, city: "Paris", option: -1, opacity: "1" });
    await sleep(300);
    assert.equal(existsSync(autostartEntry()), false, "the stored off is sent again at start");
  });
});
