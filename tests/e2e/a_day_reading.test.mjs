// What a person reads on the bar and its panels, in the real program, for a table of desktop
// languages: the first start's language (splash included), the fixed buttons named by the Linux
// programs they start (one with no program not offered), no voice button without a recogniser,
// form messages beside their fields and a toast over no control, the theme in use, a custom
// engine edited in place and its name bounded, each history row's remove button and an undoable
// clearing, the picker's selected site and keywords, the weather's words offline, and the
// settings' right-to-left rows in Arabic. Screenshots of each language's panels go to artifacts/.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, symlinkSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import vm from "node:vm";
import { execFileSync } from "node:child_process";
import { waitFor, sleep, repoRoot, App, makeHome, makeStandIns } from "./lib/harness.mjs";
import {
  startDisplay,
  barReady,
  barWindow,
  click,
  type,
  keys,
  KEY,
  store,
  reloadWith,
  openSettings,
  windowBecomes,
} from "./lib/page_helpers.mjs";

// The catalogue as the page reads it under Linux.
const catalogue = vm.createContext({});
vm.runInContext(readFileSync(join(repoRoot, "src", "i18n.js"), "utf8") + ';i18nUsePlatform("linux");', catalogue);
const text = (key, code) => vm.runInContext(`t(${JSON.stringify(key)}, ${JSON.stringify(code)})`, catalogue);

// The desktop's programs, as stand-ins on a PATH that holds nothing else the launcher could
// find: PowerShell's shell is not among them.
const PROGRAMS = {
  "explorer.exe": "thunar",
  "cmd.exe": "xterm",
  "calc.exe": "galculator",
  "notepad.exe": "mousepad",
  "taskmgr.exe": "xfce4-taskmanager",
};
const NAME_KEYS = { "explorer.exe": "apps.explorer", "cmd.exe": "apps.terminal", "calc.exe": "apps.calc", "notepad.exe": "apps.notepad", "taskmgr.exe": "apps.taskmgr" };

const LANGUAGES = [
  { code: "fr", env: { LANG: "fr_FR.UTF-8" }, rtl: false },
  { code: "en", env: { LANG: "en_GB.UTF-8" }, rtl: false },
  { code: "de", env: { LANG: "de_DE.UTF-8" }, rtl: false },
  { code: "ar", env: { LANG: "ar_EG.UTF-8" }, rtl: true },
];

// Text geometry: where a block's own text starts and ends on screen (not its box).
const TEXT_EDGES = `const edges = (el) => {
  const range = document.createRange();
  range.selectNodeContents(el);
  const r = range.getBoundingClientRect();
  return { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
};`;

for (const language of LANGUAGES) {
  const { code } = language;
  describe(`a day reading the bar in ${code}`, () => {
    let display;
    let app;
    let programs;
    // What the splash showed, if WebDriver reached it before its hand-over.
    let splashText = null;

    before(async () => {
      display = await startDisplay();
      const homeInfo = makeHome();
      programs = makeStandIns(homeInfo.home, Object.values(PROGRAMS));
      // The driver is started with the program's environment: its PATH holds the driver too.
      mkdirSync(join(homeInfo.home, "driver"));
      const webdriver = execFileSync("sh", ["-c", "command -v WebKitWebDriver"]).toString().trim();
      symlinkSync(webdriver, join(homeInfo.home, "driver", "WebKitWebDriver"));
      app = new App(display, {
        home: homeInfo,
        env: { LANGUAGE: "", LC_ALL: "", LC_MESSAGES: "", ...language.env, PATH: `${programs.dir}:${join(homeInfo.home, "driver")}` },
      });
      await app.start();
      splashText = await app
        .use("splash.html", 1500)
        .then(() => app.exec(`return document.getElementById("splash-loading").textContent`))
        .catch(() => null);
      await app.use("index.html");
      await barReady(app);
      await barWindow(app);
    });

    after(async () => {
      if (app) await app.stop();
      if (display) await display.stop();
    });

    test("the splash speaks the desktop's language", (t) => {
      // It hands over after 2.4 s; under a heavy load WebDriver can attach later than that.
      if (splashText === null) return t.skip("the splash had handed over before WebDriver attached");
      assert.equal(splashText, text("splash.loading", code));
    });

    test("the first start speaks the desktop's language, and a stored choice wins over it", async () => {
      assert.equal(await app.exec("return lang"), code);
      assert.equal(await app.exec(`return document.getElementById("search-input").placeholder`), text("search.placeholder", code));
      assert.equal(await app.exec(`return localStorage.getItem("zb-lang")`), null, "nothing is stored before the person chooses");
      const other = code === "de" ? "en" : "de";
      await reloadWith(app, { "zb-lang": other });
      assert.equal(await app.exec("return lang"), other);
      assert.equal(await app.exec(`return document.getElementById("search-input").placeholder`), text("search.placeholder", other));
      await reloadWith(app, { "zb-lang": null });
      assert.equal(await app.exec("return lang"), code);
    });

    test("the fixed buttons name the program each starts; PowerShell without its shell is not offered; no voice button", async () => {
      const bar = await waitFor(
        () =>
          app.exec(`const shown = [...document.querySelectorAll("#apps .app-btn:not(.app-btn-custom)")].filter((b) => b.getClientRects().length > 0);
            const voice = document.getElementById("voice-btn");
            return { shown: shown.map((b) => [b.dataset.app, b.title]), hidden: document.querySelector('[data-app="powershell.exe"]').hidden,
                     voice: voice.getClientRects().length, recogniser: Boolean(window.SpeechRecognition || window.webkitSpeechRecognition) };`)
            .then((v) => (v.hidden ? v : null)),
        { what: "the PowerShell button gone" },
      );
      assert.deepEqual(bar.shown, Object.keys(PROGRAMS).map((app) => [app, text(NAME_KEYS[app], code)]));
      assert.equal(bar.recogniser, false, "this engine has no recogniser");
      assert.equal(bar.voice, 0, "so the voice button is not there");

      await openSettings(app);
      const list = await app.exec(`return [...document.querySelectorAll("#shortcut-list .shortcut-item.base")].map((r) =>
        [r.querySelector(".shortcut-name").textContent, r.querySelector(".shortcut-app").textContent]);`);
      assert.deepEqual(list, Object.entries(PROGRAMS).map(([app, program]) => [text(NAME_KEYS[app], code), program]));
      const field = await app.exec(`return [document.getElementById("shortcut-app").placeholder, document.querySelector('label[for="shortcut-app"]').textContent]`);
      assert.deepEqual(field, [text("sh.appPlaceholder", code), text("sh.app", code)]);
      for (const shown of field) assert.doesNotMatch(shown, /\.exe/);
      if (code !== "fr") assert.notEqual(list[0][0], text("apps.explorer", "fr"), "no French name in another language");

      // A click on a fixed button starts the program it names.
      await keys(app, KEY.Escape);
      await windowBecomes(app, { height: 64 }, "the bar");
      await click(app, '#apps [data-app="calc.exe"]');
      await waitFor(() => programs.calls().some(([name]) => name === "galculator"), { what: "galculator started" });
    });

    test("the theme in use is the pressed button", async () => {
      await openSettings(app);
      const pressed = () => app.exec(`return ["theme-dark", "theme-light"].map((id) => {
        const b = document.getElementById(id);
        return [b.getAttribute("aria-pressed"), b.classList.contains("active")];
      })`);
      assert.deepEqual(await pressed(), [["true", true], ["false", false]]);
      await click(app, "#theme-light");
      assert.deepEqual(await pressed(), [["false", false], ["true", true]]);
      assert.equal(await app.exec(`return document.documentElement.dataset.theme`), "light");
      await click(app, "#theme-dark");
      assert.deepEqual(await pressed(), [["true", true], ["false", false]]);
      await keys(app, KEY.Escape);
      await windowBecomes(app, { height: 64 }, "the bar");
    });

    test("an engine form's messages show under their field; an engine is edited in place and its name bounded", async () => {
      await openSettings(app);
      const beside = (id) =>
        app.exec(`${TEXT_EDGES}
          const input = document.getElementById(arguments[0]);
          const holder = input.closest(".field") || input.parentElement;
          const line = holder.querySelector(".field-msg");
          if (!line) return null;
          const a = input.getBoundingClientRect();
          const b = line.getBoundingClientRect();
          return { text: line.textContent, gap: b.top - a.bottom, left: Math.abs(b.left - a.left), shown: b.height > 0,
                   banner: document.getElementById("status-msg").textContent };`, [id]);
      await click(app, "#add-engine-btn");
      let msg = await beside("engine-name");
      assert.equal(msg.text, text("msg.nameRequired", code));
      assert.ok(msg.shown && msg.gap >= 0 && msg.gap < 12 && msg.left < 2, JSON.stringify(msg));
      assert.equal(msg.banner, "", "nothing in a banner over the panel");

      await type(app, "#engine-name", "N".repeat(30));
      await type(app, "#engine-url", "https://find.example/?q={q}");
      await click(app, "#add-engine-btn");
      msg = await beside("engine-name");
      assert.equal(msg.text, text("msg.engineNameLong", code));
      assert.equal((await store(app))["zb-custom-engines"], undefined, "nothing stored");

      await app.exec(`document.getElementById("engine-name").value = ""`);
      await type(app, "#engine-name", "Finder");
      await type(app, "#engine-keyword", "fi");
      await click(app, "#add-engine-btn");
      assert.equal((await beside("add-engine-btn")).text, text("msg.engineAdded", code));
      const [added] = JSON.parse((await store(app))["zb-custom-engines"]);

      await click(app, "#engine-list .engine-edit");
      await app.exec(`document.querySelector("#engine-list .engine-edit-name").value = ""`);
      await type(app, "#engine-list .engine-edit-name", "Finder Pro");
      await click(app, "#engine-list .engine-save");
      const [edited] = JSON.parse((await store(app))["zb-custom-engines"]);
      assert.deepEqual(edited, { ...added, name: "Finder Pro" }, "same engine, same id, new name");
      assert.equal(await app.exec(`return document.querySelector("#engine-list .engine-name").firstChild.textContent`), "Finder Pro");
      await keys(app, KEY.Escape);
      await windowBecomes(app, { height: 64 }, "the bar");
    });

    test("the picker marks the selected site and shows each site's keyword", async () => {
      await click(app, "#site-current");
      await windowBecomes(app, { width: 560 }, "the picker");
      const marks = await app.exec(`return {
        selected: [...document.querySelectorAll("#site-menu .site-item.selected")].map((i) => [i.dataset.site, i.getAttribute("aria-current")]),
        yt: document.querySelector('#site-menu [data-site="youtube"] .site-kw')?.textContent,
        facebook: document.querySelector('#site-menu [data-site="facebook"] .site-kw'),
        custom: [...document.querySelectorAll("#site-menu .site-item")].filter((i) => i.textContent.includes("Finder Pro")).map((i) => i.querySelector(".site-kw")?.textContent),
        shown: document.querySelector('#site-menu [data-site="youtube"] .site-kw')?.getClientRects().length };`);
      assert.deepEqual(marks, { selected: [["google", "true"]], yt: "yt", facebook: null, custom: ["fi"], shown: 1 });
      await click(app, '#site-menu [data-site="youtube"]');
      await windowBecomes(app, { height: 64 }, "the bar");
      await click(app, "#site-current");
      await windowBecomes(app, { width: 560 }, "the picker");
      assert.deepEqual(await app.exec(`return [...document.querySelectorAll("#site-menu .site-item.selected")].map((i) => i.dataset.site)`), ["youtube"]);
      await click(app, '#site-menu [data-site="google"]');
      await windowBecomes(app, { height: 64 }, "the bar");
    });

    test("each history row has its own remove button, reached by Tab; a clearing can be undone", async () => {
      await reloadWith(app, { "zb-history": JSON.stringify(["alpha", "beta", "gamma"]) });
      await click(app, "#search-input");
      const rows = () =>
        app.exec(`return [...document.querySelectorAll("#search-history .history-item")].map((r) => {
          const b = r.querySelector(".history-remove");
          return [r.querySelector("span").textContent, Boolean(b && b.getClientRects().length), b && b.getAttribute("aria-label")];
        })`);
      await waitFor(async () => (await rows()).length === 3, { what: "the history rows" });
      const label = text("history.remove", code);
      assert.deepEqual(await rows(), ["alpha", "beta", "gamma"].map((q) => [q, true, `${label} — ${q}`]));

      // Tab: the head's clear button, then the first row's remove button; Enter removes that row.
      await keys(app, KEY.Tab, KEY.Tab);
      assert.equal(await app.exec(`return document.activeElement.getAttribute("aria-label")`), `${label} — alpha`);
      await keys(app, KEY.Enter);
      await waitFor(async () => (await rows()).length === 2, { what: "alpha removed" });
      assert.deepEqual(JSON.parse((await store(app))["zb-history"]), ["beta", "gamma"]);
      assert.equal(await app.exec(`return document.activeElement.getAttribute("aria-label")`), `${label} — beta`, "the focus goes on to the next row");

      await click(app, "#search-history .history-clear");
      assert.equal((await store(app))["zb-history"], undefined);
      const head = await app.exec(`return [document.querySelector("#search-history .history-head span").textContent,
        document.querySelector("#search-history .history-undo").textContent]`);
      assert.deepEqual(head, [text("history.cleared", code), text("history.undo", code)]);
      await click(app, "#search-history .history-undo");
      assert.deepEqual(JSON.parse((await store(app))["zb-history"]), ["beta", "gamma"]);
      await waitFor(async () => (await rows()).length === 2, { what: "the rows back" });
      await keys(app, KEY.Escape);
    });

    test("offline the weather says so in words; a toast on the bar covers no control", async () => {
      const weather = await waitFor(
        () => app.exec(`const w = document.getElementById("weather");
          return w.classList.contains("unavailable") ? [document.getElementById("weather-temp").textContent, w.getClientRects().length > 0] : null;`),
        { what: "the weather's answer", timeoutMs: 20000 },
      );
      assert.deepEqual(weather, [text("weather.unavailable", code), true]);

      // A calculation's answer is copied with Enter, which says so in a toast.
      await click(app, "#search-input");
      await type(app, "#search-input", "12*3");
      await waitFor(() => app.exec(`return Boolean(document.querySelector("#search-history .result-calc, #search-history [class*=calc]"))`), { what: "the calculation row" });
      await keys(app, KEY.Enter);
      const overlap = await waitFor(
        () => app.exec(`const toast = document.getElementById("toast");
          if (toast.classList.contains("hidden")) return null;
          const t = toast.getBoundingClientRect();
          const hit = [...document.querySelectorAll(".bar button, .bar input, .bar .drag-handle")]
            .filter((el) => el.getClientRects().length > 0)
            .filter((el) => { const r = el.getBoundingClientRect(); return r.left < t.right && t.left < r.right && r.top < t.bottom && t.top < r.bottom; })
            .map((el) => el.id || el.className);
          return { text: toast.textContent, hit, inside: t.left >= 0 && t.right <= innerWidth && t.top >= 0 && t.bottom <= innerHeight };`),
        { what: "the toast" },
      );
      assert.equal(overlap.text, text("answers.copied", code));
      assert.deepEqual(overlap.hit, [], "no control under the toast");
      assert.equal(overlap.inside, true);
      await app.exec(`document.getElementById("search-input").value = ""`);
      await keys(app, KEY.Escape);
    });

    test("the settings' heading and shortcut row start on their texts' side", async () => {
      await openSettings(app);
      await sleep(300);
      const geometry = await app.exec(`${TEXT_EDGES}
        const heading = document.querySelector("#settings-modal .modal-heading");
        const title = edges(heading.querySelector(".modal-title"));
        const subtitle = edges(heading.querySelector(".modal-subtitle"));
        const hint = edges(document.querySelector("#section-hotkey .hint"));
        const row = document.querySelector("#section-hotkey .hotkey-row").getBoundingClientRect();
        const kbd = document.getElementById("hotkey-current").getBoundingClientRect();
        return { title, subtitle, hint, row: { left: row.left, right: row.right }, kbd: { left: kbd.left, right: kbd.right } };`);
      const side = language.rtl ? "right" : "left";
      const near = (a, b, what) => assert.ok(Math.abs(a - b) < 2, `${what}: ${a} vs ${b} ${JSON.stringify(geometry)}`);
      near(geometry.title[side], geometry.subtitle[side], "title and subtitle start on one side");
      near(geometry.kbd[side], geometry.row[side], "the shortcut row starts where its text does");
      near(geometry.hint[side], geometry.row[side], "the hint's text starts there too");
      await display.screenshot(`a_day_reading_${code}_settings.png`);
      await click(app, "#section-engines .btn.primary");
      await display.screenshot(`a_day_reading_${code}_engine_message.png`);
      await keys(app, KEY.Escape);
      await windowBecomes(app, { height: 64 }, "the bar");
      await display.screenshot(`a_day_reading_${code}_bar.png`);
    });
  });
}
