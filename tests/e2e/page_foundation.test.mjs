// The bar page in the real program: first start, the start-up sequence as the host sees it,
// the local settings store's reading rules, the catalogue, toast and status line, the window
// buttons, the one-row layout in every language, and screenshots over a coloured desktop.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor, sleep, makeHome } from "./lib/harness.mjs";
import { makeAppsTree } from "./lib/apps_tree.mjs";
import {
  startDisplay,
  startBar,
  startWeatherServer,
  reloadWith,
  openShadow,
  shadowLog,
  inShadow,
  closeShadow,
  click,
  type,
  look,
  store,
  windowBecomes,
  openSettings,
  closeSettings,
  parseColor,
  pixel,
  compositorTools,
  screenshotShowing,
} from "./lib/page_helpers.mjs";

const CODES = ["fr", "en", "es", "de", "pt", "zh", "hi", "ar", "ru", "id", "ja", "it", "tr", "ko", "nl", "pl", "vi"];
const DESKTOP = [0x3a, 0x7b, 0xd5];
const DARK_BAR = [0x1e, 0x14, 0x2c];

describe("bar page foundation", () => {
  let display;
  let weather;
  let app;
  let compositor = null;
  let clearAt = null;
  let desktopColoured = false;

  before(async () => {
    display = await startDisplay();
    // The coloured desktop under the bar; a compositing manager needs the colour as a root
    // pixmap as well, and only with one does a partly transparent window show it through.
    desktopColoured = await display.x("xsetroot", ["-solid", "#3a7bd5"]).then(
      () => true,
      () => false, // x11-xserver-utils missing: the screenshots show a black desktop
    );
    if (desktopColoured && compositorTools()) {
      await display.x("hsetroot", ["-solid", "#3a7bd5"]);
      compositor = spawn("xcompmgr", [], { env: { ...process.env, ...display.env }, stdio: "ignore" });
      await waitFor(async () => /window id/.test(await display.x("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"])), {
        what: "the display",
      });
    }
    weather = await startWeatherServer();
    // One installed application, for the shortcut the store test adds.
    const home = makeHome();
    const tree = makeAppsTree(home, [{ id: "org.example.Calculator.desktop", name: "Calculator", exec: "calc-tool" }]);
    ({ app } = await startBar(display, {
      home,
      weatherBase: weather.base,
      // An application is offered only where its program is installed.
      env: { XDG_DATA_DIRS: tree.env.XDG_DATA_DIRS, PATH: `${join(home.home, "standins")}:${tree.env.PATH}` },
    }));
  });

  after(async () => {
    await app?.stop();
    await weather?.close();
    if (compositor) {
      compositor.kill();
      await new Promise((r) => compositor.once("exit", r));
    }
    await display?.stop();
  });

  test("with an empty store the page starts dark, French, opaque, on Google, with Paris weather and start at login on", async () => {
    const page = await app.exec(`
      const root = document.documentElement;
      const bar = getComputedStyle(document.querySelector(".bar"));
      return {
        theme: root.getAttribute("data-theme"),
        lang: root.getAttribute("lang"),
        opacity: root.style.getPropertyValue("--bar-opacity"),
        barBg: bar.backgroundColor,
        height: document.querySelector(".bar").getBoundingClientRect().height,
        placeholder: document.getElementById("search-input").placeholder,
        settingsTitle: document.getElementById("settings-btn").title,
        site: document.getElementById("site-current-name").textContent,
        city: document.getElementById("weather-city").value,
        weatherOn: document.getElementById("weather-enable").checked,
        autostartOn: document.getElementById("autostart-enable").checked,
        transparency: document.getElementById("transparency-select").value,
        weatherShown: document.getElementById("weather").getClientRects().length > 0,
        activeCard: [...document.querySelectorAll(".lang-card.active")].map((c) => c.dataset.lang),
      };`);
    assert.equal(page.theme, "dark");
    assert.equal(page.lang, "fr");
    assert.equal(page.opacity, "1");
    assert.deepEqual(parseColor(page.barBg), { rgb: DARK_BAR, a: 1 });
    assert.equal(page.height, 64);
    assert.equal(page.placeholder, "Rechercher sur le web…");
    assert.equal(page.settingsTitle, "Paramètres");
    assert.equal(page.site, "Google");
    assert.equal(page.city, "Paris");
    assert.equal(page.weatherOn, true);
    assert.equal(page.autostartOn, true);
    assert.equal(page.transparency, "0");
    assert.equal(page.weatherShown, true);
    assert.deepEqual(page.activeCard, ["fr"]);
    // Start-up writes back the selected site and nothing else.
    assert.deepEqual(await store(app), { "zb-site": "google" });
    assert.deepEqual(
      weather.requests.map((r) => r.city),
      ["Paris"],
    );
    // "set_autostart" with enabled true registered the program for the session start.
    const entry = join(app.xdg.XDG_CONFIG_HOME, "autostart", "zibrel-toolbar.desktop");
    assert.ok(existsSync(entry), "the autostart entry exists");
    assert.match(readFileSync(entry, "utf8"), /^Exec=/m);
    const bar = await app.window("main");
    assert.deepEqual([bar.width, bar.height, bar.mapped], [1860, 64, true]);
  });

  test("start-up calls the host in order, and each waiting step waits for its answer", async () => {
    await openShadow(app);
    const log = await waitFor(
      async () => {
        const l = await shadowLog(app);
        return l.some((e) => e.command === "get_weather" && "settled" in e) &&
          l.some((e) => e.command === "get_system_stats" && "settled" in e)
          ? l
          : null;
      },
      { what: "the recorded start-up" },
    );
    await closeShadow(app);
    const icons = log.filter((e) => e.command === "app_icon");
    // The window's colour is named first, while the bar is still hidden behind the splash.
    assert.deepEqual([log[0].command, log[0].args], ["set_window_colour", { colour: "rgb(30, 20, 44)" }]);
    assert.equal(log.filter((e) => e.command === "set_window_colour").length, 1);
    // The fixed buttons' programs are asked for beside the sequence, as their icons are.
    const rest = log.filter((e) => e.command !== "app_icon" && e.command !== "app_program" && e.command !== "set_window_colour");
    assert.deepEqual(
      rest.map((e) => [e.command, e.args]),
      [
        ["get_compositing", null],
        ["get_config", null],
        ["set_ui_mode", { mode: "bar" }],
        ["set_autostart", { enabled: true }],
        ["set_edge_reservation", { enabled: true }],
        ["set_global_shortcut", { accelerator: "Ctrl+Alt+Z" }],
        ["get_system_stats", null],
        ["get_weather", { city: "Paris" }],
      ],
    );
    const [, config, mode, autostart, , , stats, weatherCall] = rest;
    // The language step builds the shortcut list, which asks for the base programs' icons first.
    assert.deepEqual(
      icons.map((e) => e.args.appName).sort(),
      ["calc.exe", "cmd.exe", "explorer.exe", "notepad.exe", "powershell.exe", "taskmgr.exe"],
    );
    for (const icon of icons) assert.ok(icon.sent <= config.sent);
    assert.equal(config.ok, true);
    assert.ok(mode.sent >= config.settled, "set_ui_mode waits for get_config");
    assert.ok(autostart.sent >= mode.settled, "set_autostart comes after set_ui_mode answered");
    assert.ok(stats.sent >= autostart.sent && weatherCall.sent >= stats.sent);
  });

  test("failed and slow host calls at start are ignored, and the steps after them still run", async () => {
    await openShadow(app, {
      stub: `(command) => {
        if (command === "get_config") return new Promise((_, reject) => setTimeout(() => reject("config down"), 300));
        if (command === "set_ui_mode") return Promise.reject("mode down");
        if (command === "set_autostart") return new Promise(() => {});
        if (command === "app_icon") return Promise.reject("no icon");
        if (command === "toggle_always_on_top") return Promise.reject("no window");
      }`,
    });
    const log = await waitFor(
      async () => {
        const l = await shadowLog(app);
        return l.some((e) => e.command === "get_weather") ? l : null;
      },
      { what: "the stubbed start-up" },
    );
    const get = (c) => log.find((e) => e.command === c);
    assert.ok(get("set_ui_mode").sent - get("get_config").sent >= 299, "set_ui_mode waited for the failed get_config");
    assert.ok(!("settled" in get("set_autostart")), "set_autostart never answered");
    assert.ok(get("get_system_stats") && get("get_weather"), "the refreshes were sent without waiting for set_autostart");
    const shadow = await inShadow(
      app,
      `document.getElementById("always-top-btn").click();
       return {
         version: document.getElementById("modal-version").textContent,
         year: document.getElementById("legal-year").textContent,
       };`,
    );
    assert.equal(shadow.version, "Paramètres", "the subtitle keeps its catalogue text");
    assert.equal(shadow.year, String(new Date().getFullYear()));
    // The window buttons were bound after the failure: a refused toggle keeps the state.
    await waitFor(async () => (await shadowLog(app)).some((e) => e.command === "toggle_always_on_top" && "settled" in e), {
      what: "the toggle",
    });
    const btn = await inShadow(app, `const b = document.getElementById("always-top-btn"); return [b.classList.contains("active"), b.title];`);
    assert.deepEqual(btn, [true, "Toujours au premier plan"]);
    await closeShadow(app);
  });

  test("the stored transparency is read as an integer clamped to 0..40; only the bar's background changes", async () => {
    const cases = [
      ["15", "0.85", -1],
      ["100", "0.6", -1],
      ["abc", "1", -1],
      ["40", "0.6", 4],
      ["-20", "1", -1],
      ["30", "0.7", 3],
    ];
    for (const [stored, factor, option] of cases) {
      await reloadWith(app, { "zb-transparency": stored }, { clear: true });
      const page = await app.exec(`
        const bar = getComputedStyle(document.querySelector(".bar"));
        return {
          opacity: document.documentElement.style.getPropertyValue("--bar-opacity"),
          bg: bar.backgroundColor,
          border: bar.borderTopColor,
          input: getComputedStyle(document.getElementById("search-input")).backgroundColor,
          option: document.getElementById("transparency-select").selectedIndex,
          stored: localStorage.getItem("zb-transparency"),
        };`);
      assert.equal(page.opacity, factor, `"${stored}"`);
      const bg = parseColor(page.bg);
      assert.deepEqual(bg.rgb, DARK_BAR, `"${stored}"`);
      assert.ok(Math.abs(bg.a - Number(factor)) < 0.005, `"${stored}" gives alpha ${bg.a}`);
      assert.ok(Math.abs(parseColor(page.border).a - 0.35) < 0.005, "the border keeps its colour");
      assert.ok(Math.abs(parseColor(page.input).a - 0.07) < 0.005, "the search field keeps its colour");
      assert.equal(page.option, option, `list entry for "${stored}"`);
      assert.equal(page.stored, stored, "the stored text is left as it is");
    }
  });

  test("an unknown theme is still written and an unknown language shows French", async () => {
    await reloadWith(app, { "zb-theme": "sepia", "zb-lang": "xx" }, { clear: true });
    const page = await app.exec(`return {
      theme: document.documentElement.getAttribute("data-theme"),
      placeholder: document.getElementById("search-input").placeholder,
      top: document.getElementById("always-top-btn").title,
      engines: document.querySelector("#engine-list .engine-empty").textContent,
      group: document.querySelector("#site-menu .site-group").textContent,
      active: document.querySelectorAll(".lang-card.active").length,
      rootLang: document.documentElement.getAttribute("lang"),
    }`);
    assert.deepEqual(page, {
      theme: "sepia",
      placeholder: "Rechercher sur le web…",
      top: "Toujours au premier plan",
      engines: "Aucun moteur personnalisé.",
      group: "🔎 Moteurs",
      active: 0,
      rootLang: "fr",
    });
  });

  test("a shortcut list that is not JSON reads as empty and stays stored until a shortcut is added", async () => {
    await reloadWith(app, { "zb-custom-apps": "{not json" }, { clear: true });
    const counts = () =>
      app.exec(`return {
        buttons: document.querySelectorAll("#apps .app-btn").length,
        custom: document.querySelectorAll("#apps .app-btn-custom").length,
        rows: document.querySelectorAll("#shortcut-list .shortcut-item").length,
        base: document.querySelectorAll("#shortcut-list .shortcut-item.base").length,
        stored: localStorage.getItem("zb-custom-apps"),
      }`);
    assert.deepEqual(await counts(), { buttons: 6, custom: 0, rows: 6, base: 6, stored: "{not json" });
    await openSettings(app);
    await type(app, "#shortcut-name", "Calc");
    // The typed program is stored as the installed application it names, once the host answers.
    await type(app, "#shortcut-app", "Calculator");
    await click(app, "#add-shortcut-btn");
    await waitFor(async () => (await counts()).stored !== "{not json" || null, { what: "the shortcut stored" });
    const after_ = await counts();
    const list = JSON.parse(after_.stored);
    assert.equal(list.length, 1);
    assert.deepEqual({ ...list[0], id: "" }, { id: "", name: "Calc", app: "org.example.Calculator.desktop", enabled: true });
    assert.match(list[0].id, /^\d{13}$/);
    assert.deepEqual({ ...after_, stored: null }, { buttons: 7, custom: 1, rows: 7, base: 6, stored: null });
    await closeSettings(app);
  });

  test("without the bridge the page stops at once and shows its static French page", async () => {
    const page = await app.execAsync(`
      (async () => {
        const html = await (await fetch("index.html")).text();
        const frame = document.createElement("iframe");
        frame.style.cssText = "position:fixed;left:0;top:0;width:1860px;height:64px;visibility:hidden;border:0";
        document.body.appendChild(frame);
        const errors = [];
        const doc = frame.contentDocument;
        doc.open();
        // Opening the document drops earlier listeners of its window: listen after it.
        frame.contentWindow.addEventListener("error", (e) => errors.push(String(e.message)));
        doc.write(html.replace("<head>", '<head><base href="' + location.href + '">'));
        doc.close();
        await new Promise((r) => setTimeout(r, 300));
        const d = frame.contentDocument;
        const out = {
          errors,
          site: d.getElementById("site-current-name").textContent,
          stats: d.getElementById("cpu-stats").textContent,
          groups: d.getElementById("site-menu").children.length,
          rows: d.getElementById("shortcut-list").children.length,
          opacity: d.documentElement.style.getPropertyValue("--bar-opacity"),
          version: d.getElementById("modal-version").textContent,
        };
        frame.remove();
        done(out);
      })();`);
    assert.equal(page.errors.length, 1, JSON.stringify(page.errors));
    assert.match(page.errors[0], /hostBridge/);
    assert.deepEqual({ ...page, errors: null }, {
      errors: null,
      site: "Google",
      stats: "—",
      groups: 0,
      rows: 0,
      opacity: "",
      version: "Paramètres",
    });
  });

  test("every dictionary holds the same 140 keys with plain, non-empty texts", async () => {
    const data = await app.exec(`
      const fr = Object.keys(I18N.fr).sort();
      return {
        defaultLang: DEFAULT_LANG,
        codes: Object.keys(I18N),
        grid: [...document.querySelectorAll(".lang-card")].map((c) => c.dataset.lang),
        frCount: fr.length,
        problems: Object.entries(I18N).flatMap(([code, dict]) => {
          const keys = Object.keys(dict).sort();
          const out = [];
          if (JSON.stringify(keys) !== JSON.stringify(fr)) out.push(code + ": key set differs");
          for (const [k, v] of Object.entries(dict)) {
            if (typeof v !== "string" || v.trim() === "") out.push(code + " " + k + ": empty");
            else if (/<[a-z\\/!]/i.test(v)) out.push(code + " " + k + ": markup");
            if (I18N.fr[k].includes("{q}") && !String(v).includes("{q}")) out.push(code + " " + k + ": {q} lost");
          }
          return out;
        }),
      };`);
    assert.equal(data.defaultLang, "fr");
    assert.deepEqual([...data.codes].sort(), [...CODES].sort());
    assert.deepEqual(data.grid, CODES);
    assert.equal(data.frCount, 140);
    assert.deepEqual(data.problems, []);
  });

  test("t falls back to French, then to the key; an empty text counts as missing", async () => {
    const r = await app.exec(`
      const saved = I18N.en["weather.title"];
      I18N.en["weather.title"] = "";
      try {
        return [
          t("weather.title", "xx"),
          t("weather.title", ""),
          t("weather.title", "en"),
          t("no.such.key", "en"),
          t("no.such.key", "xx"),
          t("history.clear", "en"),
          t("voice.unsupported", "en"),
          t("constructor", "en"),
          t("weather.title", "__proto__"),
        ];
      } finally {
        I18N.en["weather.title"] = saved;
      }`);
    assert.deepEqual(r, [
      "Météo",
      "Météo",
      "Météo",
      "no.such.key",
      "no.such.key",
      "Clear",
      "Voice search is not supported on this device.",
      "constructor",
      "Météo",
    ]);
  });

  test("applyLang sets placeholders, values, texts and titles, and leaves unknown keys alone", async () => {
    const r = await app.exec(`
      const box = document.createElement("div");
      box.innerHTML =
        '<input id="t-ph" data-i18n="theme.dark" placeholder="sample" value="typed">' +
        '<input id="t-val" data-i18n="theme.dark" value="old">' +
        '<input id="t-none" data-i18n="theme.dark">' +
        '<textarea id="t-area" data-i18n="theme.light" placeholder="x"></textarea>' +
        '<span id="t-unknown" data-i18n="no.such.key">keep</span>' +
        '<span id="t-markup" data-i18n="theme.light"><b>bold</b> text</span>' +
        '<span id="t-title" data-i18n-title="win.close" title="old">x</span>' +
        '<span id="t-title-unknown" data-i18n-title="no.such.key" title="kept">x</span>';
      document.body.appendChild(box);
      try {
        applyLang("en");
        const $ = (id) => document.getElementById(id);
        return {
          ph: [$("t-ph").placeholder, $("t-ph").value],
          val: [$("t-val").value, $("t-val").hasAttribute("placeholder")],
          none: [$("t-none").value, $("t-none").hasAttribute("placeholder")],
          area: $("t-area").placeholder,
          unknown: $("t-unknown").textContent,
          markup: [$("t-markup").textContent, $("t-markup").children.length],
          title: $("t-title").title,
          titleUnknown: $("t-title-unknown").title,
          engineName: $("engine-name").placeholder,
          shortcutName: $("shortcut-name").placeholder,
          hint: [document.querySelector('[data-i18n="engines.hint"]').textContent, document.querySelector('[data-i18n="engines.hint"]').children.length],
          options: [...$("transparency-select").options].map((o) => o.value + "=" + o.textContent),
        };
      } finally {
        box.remove();
        applyLanguageUI();
      }`);
    assert.deepEqual(r, {
      ph: ["Dark", "typed"],
      val: ["Dark", false],
      none: ["", false],
      area: "Light",
      unknown: "keep",
      markup: ["Light", 0],
      title: "Close",
      titleUnknown: "kept",
      engineName: "Name",
      shortcutName: "Shortcut name",
      hint: ["URL with {q} replaced by the search.", 0],
      options: ["0=None", "10=10 %", "20=20 %", "30=30 %", "40=40 %"],
    });
    assert.equal(await app.exec(`return document.getElementById("engine-name").placeholder`), "Nom");
  });

  test("a second toast within 3500 ms replaces the first and stays 3500 ms from its own start", async () => {
    await app.exec(`
      window.__toastSeen = [];
      const toast = document.getElementById("toast");
      new MutationObserver(() => window.__toastSeen.push({ at: performance.now(), cls: toast.className, text: toast.textContent }))
        .observe(toast, { attributes: true, attributeFilter: ["class"] });`);
    // Two failures a second and a half apart, each shown in the page's toast.
    await app.exec(`showToast(t("error.unavailable", lang), false)`);
    await sleep(1500);
    // The page's clock just before the second toast is asked for: its timer starts after that.
    const secondAsked = await app.exec(`const at = performance.now(); showToast(t("voice.unsupported", lang), false); return at;`);
    const shownMid = await app.exec(`return document.getElementById("toast").getClientRects().length > 0`);
    const seen = await waitFor(
      async () => {
        const s = await app.exec(`return window.__toastSeen`);
        return s.length >= 3 ? s : null;
      },
      { what: "the toast to hide", timeoutMs: 7000 },
    );
    assert.equal(shownMid, true);
    const [first, second, hidden] = seen;
    assert.deepEqual([first.cls, second.cls, hidden.cls], ["toast ko", "toast ko", "toast hidden"]);
    assert.equal(second.text, "La recherche vocale n'est pas prise en charge sur cet appareil.");
    assert.ok(second.at - first.at >= 1400);
    // The observer's record of the second toast comes a moment after its timer started; the
    // time the toast was asked for comes before.
    assert.ok(hidden.at - secondAsked >= 3499, `hidden ${hidden.at - secondAsked} ms after the second toast was asked for`);
    assert.ok(hidden.at - second.at < 3500 + 1500);
    assert.equal(await app.exec(`return document.getElementById("toast").getClientRects().length`), 0);
  });

  test("a status message clears the line 6000 ms after its own start; the message before it no longer clears it early", async () => {
    // The page's own clock, stepped by the test: showMsg's timers are collected and fired in order.
    const r = await app.exec(`
      const pending = [];
      let now = 0;
      const realSetTimeout = window.setTimeout;
      const realClearTimeout = window.clearTimeout;
      window.setTimeout = (fn, ms) => { pending.push({ fn, at: now + ms, id: pending.length + 1 }); return pending.length; };
      window.clearTimeout = (id) => { const p = pending.find((t) => t.id === id); if (p) p.cleared = true; };
      const line = document.getElementById("status-msg");
      const seen = [];
      try {
        showMsg("un", true);
        seen.push({ at: now, text: line.textContent, cls: line.className });
        now = 5000;
        showMsg("deux", false);
        seen.push({ at: now, text: line.textContent, cls: line.className });
      } finally {
        window.setTimeout = realSetTimeout;
        window.clearTimeout = realClearTimeout;
      }
      for (const p of pending.filter((t) => !t.cleared).sort((a, b) => a.at - b.at)) {
        p.fn();
        seen.push({ at: p.at, text: line.textContent, cls: line.className });
      }
      return seen;`);
    assert.deepEqual(r, [
      { at: 0, text: "un", cls: "status-msg ok" },
      { at: 5000, text: "deux", cls: "status-msg ko" },
      { at: 11000, text: "", cls: "status-msg" },
    ]);
  });

  test("the always-on-top button follows the host, and its title tells the state in the new language after a change", async () => {
    await app.pastStartupFallback();
    await reloadWith(app, {}, { clear: true });
    const bar = await app.window("main");
    const state = () => app.exec(`const b = document.getElementById("always-top-btn"); return [b.classList.contains("active"), b.title]`);
    assert.deepEqual(await state(), [true, "Toujours au premier plan"]);
    assert.match(await app.netWmState(bar.id), /_NET_WM_STATE_ABOVE/);
    await click(app, "#always-top-btn");
    await waitFor(async () => !(await state())[0], { what: "the button off" });
    assert.deepEqual(await state(), [false, "En arrière-plan"]);
    await waitFor(async () => !/_NET_WM_STATE_ABOVE/.test(await app.netWmState(bar.id)), { what: "the window below others" });
    // After a change of language the title still tells the window's state, in the new language.
    await openSettings(app);
    await click(app, '.lang-card[data-lang="en"]');
    await closeSettings(app);
    assert.deepEqual(await state(), [false, "In background"]);
    await click(app, "#always-top-btn");
    await waitFor(async () => (await state())[0], { what: "the button on" });
    assert.deepEqual(await state(), [true, "Always on top"]);
    await waitFor(async () => /_NET_WM_STATE_ABOVE/.test(await app.netWmState(bar.id)), { what: "the window on top" });
  });

  test("the bar is one 64-pixel row that fits 1860 pixels in every language, in left-to-right order", async () => {
    const r = await app.exec(`
      const codes = arguments[0];
      const bar = document.querySelector(".bar");
      const saved = lang;
      // Widest texts the widgets can show.
      document.getElementById("cpu-stats").textContent = "CPU 100% · RAM 100%";
      document.getElementById("weather-temp").textContent = "-12°";
      const out = [];
      try {
        for (const code of codes) {
          lang = code;
          applyLanguageUI();
          const b = bar.getBoundingClientRect();
          const kids = [...bar.children].filter((e) => e.getClientRects().length > 0);
          const outside = kids.filter((e) => {
            const r = e.getBoundingClientRect();
            return r.left < b.left - 0.5 || r.right > b.right + 0.5 || r.top < b.top - 0.5 || r.bottom > b.bottom + 0.5;
          }).map((e) => e.id || e.className);
          const lefts = kids.map((e) => e.getBoundingClientRect().left);
          const apps = [...document.querySelectorAll("#apps .app-btn")].map((e) => e.getBoundingClientRect());
          const appsBox = document.getElementById("apps").getBoundingClientRect();
          out.push({
            code,
            height: b.height,
            width: b.width,
            overflow: bar.scrollWidth > bar.clientWidth || document.documentElement.scrollWidth > innerWidth,
            outside,
            ordered: lefts.every((x, i) => i === 0 || x > lefts[i - 1]),
            appsCut: apps.filter((r) => r.right > appsBox.right + 0.5 || r.width < 37.5).length,
            searchWidth: document.getElementById("search-input").getBoundingClientRect().width,
            statsOneLine: document.querySelector(".stat").getBoundingClientRect().height < 24,
            kids: kids.length,
          });
        }
      } finally {
        lang = saved;
        applyLanguageUI();
      }
      return out;`,
      [CODES],
    );
    assert.equal(r.length, 17);
    for (const row of r) {
      assert.deepEqual(
        { ...row, searchWidth: row.searchWidth >= 150 },
        {
          code: row.code,
          height: 64,
          width: 1860,
          overflow: false,
          outside: [],
          ordered: true,
          appsCut: 0,
          searchWidth: true,
          statsOneLine: true,
          kids: r[0].kids,
        },
        row.code,
      );
    }
  });

  test("with two dozen shortcuts and a long site name the bar stays one row: shortcuts that do not fit go to the overflow menu, the name ends in an ellipsis", async () => {
    const shortcuts = Array.from({ length: 24 }, (_, i) => ({ id: String(1700000000000 + i), name: `App ${i}`, app: "calc.exe", enabled: true }));
    const engines = [{ id: "1700000000999", name: "Un moteur au nom vraiment très très long pour la barre", url: "https://search.example.org/?q={q}" }];
    await reloadWith(
      app,
      { "zb-custom-apps": JSON.stringify(shortcuts), "zb-custom-engines": JSON.stringify(engines), "zb-site": "custom:1700000000999" },
      { clear: true },
    );
    const r = await app.exec(`
      const bar = document.querySelector(".bar");
      const b = bar.getBoundingClientRect();
      const box = (e) => e.getBoundingClientRect();
      const inside = (e) => { const x = box(e); return x.left >= b.left && x.right <= b.right && x.top >= b.top && x.bottom <= b.bottom; };
      const name = document.getElementById("site-current-name");
      const apps = document.getElementById("apps");
      return {
        height: b.height,
        overflow: bar.scrollWidth > bar.clientWidth,
        right: ["cpu-stats", "weather", "always-top-btn", "settings-btn", "minimize-btn"].map((id) => inside(document.getElementById(id))),
        search: inside(document.querySelector(".search-wrap")) && inside(document.getElementById("search-btn")),
        pickerWidth: box(document.getElementById("site-current")).width,
        nameCut: name.scrollWidth > name.clientWidth && getComputedStyle(name).textOverflow === "ellipsis",
        launcherCut: [...apps.querySelectorAll(".app-btn")].some((b) => b.getClientRects().length > 0 && !inside(b)),
        customButtons: apps.querySelectorAll(".app-btn-custom").length,
        overflowed: apps.querySelectorAll(".app-btn-custom.app-btn-overflow").length,
        more: inside(document.getElementById("apps-more")),
      };`);
    assert.ok(r.overflowed > 0 && r.overflowed < 24, `${r.overflowed} of 24 in the menu`);
    assert.deepEqual(r, {
      height: 64,
      overflow: false,
      right: [true, true, true, true, true],
      search: true,
      pickerWidth: 210,
      nameCut: true,
      launcherCut: false,
      customButtons: 24,
      overflowed: r.overflowed,
      more: true,
    });
  });

  test("screenshots: the dark and the light bar over the coloured desktop", async () => {
    await reloadWith(app, {}, { clear: true });
    await app.exec(`document.activeElement && document.activeElement.blur()`);
    await sleep(600);
    const w = await app.window("main");
    // An empty stretch of bar between the launcher and the load widget.
    const spot = await app.exec(`
      const a = document.getElementById("apps").getBoundingClientRect();
      const s = document.querySelector(".stat").getBoundingClientRect();
      return { x: Math.round((a.right + s.left) / 2), y: 32 };`);
    const inBar = [w.x + spot.x, w.y + spot.y];
    const below = (file) => pixel(display, file, w.x + spot.x, w.y + w.height + 40);

    const dark = await screenshotShowing(display, "page-bar-dark.png", inBar, DARK_BAR);
    if (desktopColoured) assert.deepEqual(await below(dark), DESKTOP, "the desktop around the bar keeps its colour");

    await reloadWith(app, { "zb-theme": "light" }, { clear: true });
    await screenshotShowing(display, "page-bar-light.png", inBar, [255, 255, 255]);

    clearAt = inBar;
  });

  test(
    "at 40 % the desktop shows through the bar's background",
    async (t) => {
      if (!compositor) return t.skip("needs a compositing manager (xcompmgr) and a root pixmap (hsetroot)");
      assert.ok(clearAt, "the bar's empty stretch was found");
      await reloadWith(app, { "zb-transparency": "40" }, { clear: true });
      const expected = DARK_BAR.map((c, i) => Math.round(c * 0.6 + DESKTOP[i] * 0.4));
      await screenshotShowing(display, "page-bar-40.png", clearAt, expected, 4);
      // Each new frame of a see-through page must replace the last, not pile up over it: after a
      // dozen repaints of the bar's background the desktop still shows through as much.
      await app.execAsync(`
        (async () => {
          const root = document.documentElement;
          const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
          for (let i = 0; i < 12; i++) {
            root.style.setProperty("--bar-opacity", i % 2 ? "0.6" : "0.61");
            await frame();
            await new Promise((r) => setTimeout(r, 50));
          }
          root.style.setProperty("--bar-opacity", "0.6");
          await frame();
          done(true);
        })();`);
      await screenshotShowing(display, "page-bar-40-repainted.png", clearAt, expected, 4);
    },
  );

  test("the minimise button takes the bar off the screen", async () => {
    await click(app, "#minimize-btn");
    await waitFor(async () => !(await app.window("main")).mapped, { what: "the bar unmapped" });
    assert.ok(app.alive());
  });
});
