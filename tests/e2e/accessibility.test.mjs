// The program as a screen reader and a person with low vision meet it: the real program's
// accessibility tree read through the desktop's accessibility bus (AT-SPI, as Orca reads it) in
// the bar, the open results panel, the site picker and the settings panel, in French and
// English; and the contrast of every text against what the webview paints behind it, in both
// themes.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { makeHome, sleep, waitFor } from "./lib/harness.mjs";
import { startDisplay, startBar, click, type, clearField, reloadWith, openSettings, closeSettings, windowBecomes, keys, KEY } from "./lib/page_helpers.mjs";
import { contrastScript } from "./lib/contrast.mjs";

const run = promisify(execFile);
const WALKER = new URL("./lib/atspi_tree.py", import.meta.url).pathname;
// Roles a person acts on; each must say what it is for.
const CONTROLS = new Set(["push button", "toggle button", "check box", "switch", "combo box", "entry", "link", "list item", "radio button", "menu item", "spin button", "slider"]);
const STATE_ROLES = new Set(["check box", "switch", "toggle button"]);

describe("what a screen reader reads", () => {
  let display;
  let bus;
  let app;

  /** The program's tree as the accessibility bus gives it, controls only, showing ones. */
  async function tree() {
    const { stdout } = await run("/usr/bin/python3", [WALKER, "zibrel-toolbar"], { env: { ...process.env, ...display.env }, timeout: 60000 });
    return JSON.parse(stdout);
  }
  const shownControls = (nodes) => nodes.filter((n) => CONTROLS.has(n.role) && n.states.includes("visible"));
  const unnamed = (nodes) => shownControls(nodes).filter((n) => !n.name.trim()).map((n) => `${n.role} #${n.id}`);
  const byId = (nodes, id) => nodes.find((n) => n.id === id);
  // A site's button is named by the site, then its keyword where it has one ("Google gg").
  const siteOf = (name) => name.replace(/ \S+$/, (kw) => (/^ [a-z0-9.]{1,16}$/.test(kw) ? "" : kw));
  // A text of the page's own catalogue in the language shown.
  const catalogue = (key, lang) => app.exec(`return t(arguments[0], arguments[1])`, [key, lang]);

  before(async () => {
    display = await startDisplay();
    // The accessibility bus on the display's own session bus, as a desktop session starts it.
    bus = spawn("/usr/libexec/at-spi-bus-launcher", ["--launch-immediately"], { env: { ...process.env, ...display.env }, stdio: "ignore" });
    await sleep(1000);
    ({ app } = await startBar(display));
  });

  after(async () => {
    await app?.stop();
    bus?.kill();
    await display?.stop();
  });

  for (const lang of ["fr", "en"]) {
    test(`${lang}: every control of the bar has a name, and the search box is a combobox`, async () => {
      await reloadWith(app, { "zb-lang": lang });
      const nodes = await waitFor(async () => {
        const t = await tree();
        return byId(t, "search-input") ? t : null;
      }, { what: "the bar in the accessibility tree", timeoutMs: 20000, intervalMs: 500 });
      assert.deepEqual(unnamed(nodes), []);
      const box = byId(nodes, "search-input");
      assert.equal(box.role, "combo box");
      assert.ok(box.name.length > 3, JSON.stringify(box));
      // Named in the interface's language.
      const settings = byId(nodes, "settings-btn");
      assert.equal(settings.name, lang === "fr" ? "Paramètres" : "Settings");
    });

    test(`${lang}: the open results panel is a list of options, the active one known to the box`, async () => {
      await clearField(app, "#search-input");
      await type(app, "#search-input", "2+3");
      const nodes = await waitFor(async () => {
        const t = await tree();
        return t.some((n) => n.role === "list box") && t.some((n) => n.role === "list item") ? t : null;
      }, { what: "the results list", timeoutMs: 20000, intervalMs: 500 });
      const box = byId(nodes, "search-input");
      assert.ok(box.states.includes("expanded"), `the box says its list is open: ${box.states}`);
      const list = nodes.find((n) => n.role === "list box");
      assert.ok(list.name.trim(), "the list has a name");
      const options = nodes.filter((n) => n.role === "list item");
      assert.ok(options.every((o) => o.name.trim()), JSON.stringify(options.map((o) => o.name)));
      assert.equal(options.filter((o) => o.states.includes("selected")).length, 1, "one option is the active one");
      const active = await app.exec(`return document.getElementById("search-input").getAttribute("aria-activedescendant")`);
      assert.equal(byId(nodes, active)?.states.includes("selected"), true, `aria-activedescendant ${active} names the selected option`);
      // The count is said once the rows have settled, not at every key.
      const said = await waitFor(() => app.exec(`return document.getElementById("live-status").textContent`), { what: "the count said", timeoutMs: 5000 });
      const rows = await app.exec(`return document.querySelectorAll("#search-results [role=option]").length`);
      assert.equal(said, (lang === "fr" ? "Résultats : " : "Results: ") + rows);
      await keys(app, KEY.Escape);
      await clearField(app, "#search-input");
    });

    test(`${lang}: the picker marks the selected site`, async () => {
      await click(app, "#site-current");
      await windowBecomes(app, { width: 560 }, "the picker");
      const nodes = await waitFor(async () => {
        const t = await tree();
        return t.some((n) => siteOf(n.name) === "DuckDuckGo" && n.states.includes("showing")) ? t : null;
      }, { what: "the picker in the accessibility tree", timeoutMs: 20000, intervalMs: 500 });
      assert.deepEqual(unnamed(nodes), []);
      const title = await catalogue("picker.title", lang);
      assert.ok(nodes.some((n) => n.role === "dialog" && n.name === title),
                JSON.stringify(nodes.filter((n) => n.role === "dialog")));
      const sites = nodes.filter((n) => ["Google", "Bing", "DuckDuckGo"].includes(siteOf(n.name)));
      assert.equal(sites.length, 3, JSON.stringify(sites));
      const marked = sites.filter((n) => n.states.includes("pressed") || n.states.includes("checked") || n.states.includes("selected"));
      assert.deepEqual(marked.map((n) => siteOf(n.name)), ["Google"], JSON.stringify(sites));
      await click(app, "#picker-close");
      await windowBecomes(app, { height: 64 }, "the bar");
    });

    test(`${lang}: every settings control is named, switches say whether they are on, choices are marked`, async () => {
      await openSettings(app);
      const nodes = await waitFor(async () => {
        const t = await tree();
        return byId(t, "transparency-select") ? t : null;
      }, { what: "the settings panel in the accessibility tree", timeoutMs: 20000, intervalMs: 500 });
      // Named whether or not they are scrolled into view.
      const controls = nodes.filter((n) => CONTROLS.has(n.role) && n.states.includes("visible"));
      assert.deepEqual(controls.filter((n) => !n.name.trim()).map((n) => `${n.role} #${n.id}`), []);
      const title = await catalogue("settings.title", lang);
      assert.ok(nodes.some((n) => n.role === "dialog" && n.name === title),
                JSON.stringify(nodes.filter((n) => n.role === "dialog")));
      const switches = ["weather-enable", "autostart-enable", "reserve-edge-enable", "suggest-enable", "calc-enable", "windows-enable", "files-enable", "session-enable"];
      const checked = await app.exec(`return arguments[0].map((id) => document.getElementById(id).checked)`, [switches]);
      switches.forEach((id, i) => {
        const node = byId(nodes, id);
        assert.ok(node && STATE_ROLES.has(node.role), `${id} is a switch: ${JSON.stringify(node)}`);
        assert.equal(node.states.includes("checked"), checked[i], `${id} says it is ${checked[i] ? "on" : "off"}`);
      });
      assert.equal(byId(nodes, "transparency-select").name, lang === "fr" ? "Transparence" : "Transparency");
      // The language in use and the theme in use are marked, the others not.
      const langCards = nodes.filter((n) => ["Français", "English", "Deutsch"].includes(n.name));
      assert.deepEqual(langCards.filter((n) => n.states.includes("pressed") || n.states.includes("checked")).map((n) => n.name),
                       [lang === "fr" ? "Français" : "English"]);
      const themes = ["theme-dark", "theme-light"].map((id) => byId(nodes, id));
      assert.deepEqual(themes.map((n) => n.states.includes("pressed") || n.states.includes("checked")), [true, false], JSON.stringify(themes));
      await closeSettings(app);
    });
  }
});

describe("text contrast in both themes", () => {
  let display;
  let app;

  before(async () => {
    display = await startDisplay();
    ({ app } = await startBar(display));
  });
  after(async () => {
    await app?.stop();
    await display?.stop();
  });

  for (const theme of ["dark", "light"]) {
    test(`${theme}: every text of the bar and the settings panel reads at 4.5:1 (3:1 when large)`, async () => {
      await reloadWith(app, { "zb-theme": theme, "zb-lang": "en" });
      // An opaque window is filled with the theme's bar colour behind the page.
      const base = await app.exec(`return getComputedStyle(document.documentElement).getPropertyValue("--bar-bg").trim()`);
      const bar = await app.exec(contrastScript, [".bar", base.startsWith("#") ? hexToRgb(base) : base]);
      await openSettings(app);
      const panel = await app.exec(contrastScript, ["#settings-modal", hexToRgb("#000000")]);
      await closeSettings(app);
      assert.ok(bar.length >= 3 && panel.length > 30, `texts found: ${bar.length} in the bar, ${panel.length} in the panel`);
      const poor = [...bar, ...panel].filter((r) => r.ratio < r.need).map((r) => `${r.what} "${r.text}" ${r.ratio}:1 (needs ${r.need})`);
      assert.deepEqual(poor, []);
    });
  }
});

describe("the bar from the keyboard alone", () => {
  let display;
  let app;
  let other;

  // The focusable controls of the bar as a person sees them, left to right.
  const barControls = () =>
    app.exec(`
      // The strip's own controls: the results panel under the box has its own way in (the arrows).
      const all = [...document.querySelectorAll(".bar button, .bar input, .bar a[href], .bar [tabindex]")].filter((e) => {
        if (e.closest("#search-history")) return false;
        if (e.tabIndex < 0 || e.disabled) return false;
        const r = e.getBoundingClientRect();
        if (r.width < 1 || r.height < 1) return false;
        for (let x = e; x; x = x.parentElement) if (getComputedStyle(x).visibility === "hidden" || getComputedStyle(x).display === "none") return false;
        return true;
      });
      return all.map((e) => ({ key: e.id || e.dataset.app || e.title || e.textContent.trim(), x: e.getBoundingClientRect().x })).sort((a, b) => a.x - b.x).map((e) => e.key);`);
  // The control that has the keyboard, and whether it shows a ring a person can see.
  const focused = () =>
    app.exec(`
      const e = document.activeElement;
      if (!e || e === document.body) return null;
      const s = getComputedStyle(e);
      const parse = (c) => (String(c).match(/[\\d.]+/g) || []).map(Number);
      const lum = ([r, g, b]) => [r, g, b].map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; })
        .reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
      const bar = getComputedStyle(document.documentElement).getPropertyValue("--bar-bg").trim();
      const n = parseInt(bar.slice(1), 16);
      const bg = lum([(n >> 16) & 255, (n >> 8) & 255, n & 255]);
      const ring = lum(parse(s.outlineColor));
      return { key: e.id || e.dataset.app || e.title || e.textContent.trim(), ring: s.outlineStyle !== "none" && parseFloat(s.outlineWidth) >= 2,
               ringContrast: (Math.max(bg, ring) + 0.05) / (Math.min(bg, ring) + 0.05) };`);

  before(async () => {
    display = await startDisplay();
    ({ app } = await startBar(display));
    // Another program holds the keyboard first, as when a person reaches for the shortcut.
    other = spawn("xmessage", ["-name", "zbother", "-geometry", "400x200+200+400", "another window"], { env: { ...process.env, ...display.env }, stdio: "ignore" });
  });
  after(async () => {
    other?.kill();
    await app?.stop();
    await display?.stop();
  });

  for (const theme of ["dark", "light"]) {
    test(`${theme}: from the global shortcut, Tab and Shift+Tab visit every bar control in order with a visible ring; Enter and Space work them`, async () => {
      await reloadWith(app, { "zb-theme": theme });
      const id = await waitFor(async () => (await display.x("xdotool", ["search", "--onlyvisible", "--classname", "zbother"]).catch(() => "")).split("\n")[0].trim() || null,
                               { what: "the other window", timeoutMs: 20000 });
      await display.x("xdotool", ["windowactivate", "--sync", id]).catch(() => {});
      await sleep(300);
      await display.x("xdotool", ["key", "--clearmodifiers", "ctrl+alt+z"]);
      await waitFor(async () => (await focused())?.key === "search-input", { what: "the box focused by the shortcut", timeoutMs: 10000 });
      // Escape closes what the box opened (its panel), and the box keeps the keyboard.
      await display.x("xdotool", ["key", "Escape"]);
      await waitFor(() => app.exec(`return document.getElementById("search-history").classList.contains("hidden")`), { what: "the panel closed by Escape" });
      assert.equal((await focused())?.key, "search-input");

      const order = await barControls();
      const after = order.slice(order.indexOf("search-input") + 1);
      assert.ok(after.length >= 5, `controls after the box: ${after}`);
      const visited = [];
      for (let i = 0; i < after.length; i++) {
        await display.x("xdotool", ["key", "Tab"]);
        const f = await waitFor(async () => {
          const now = await focused();
          return now && now.key !== (visited.at(-1)?.key ?? "search-input") ? now : null;
        }, { what: `the focus to move on from ${visited.at(-1)?.key ?? "the box"}`, timeoutMs: 5000 });
        visited.push(f);
      }
      assert.deepEqual(visited.map((f) => f.key), after);
      await display.screenshot(`a11y-focus-ring-${theme}.png`);
      for (const f of visited) {
        assert.equal(f.ring, true, `${f.key} shows a focus ring`);
        assert.ok(f.ringContrast >= 3, `${f.key}'s ring at ${f.ringContrast.toFixed(2)}:1`);
      }
      // And back, one Shift+Tab at a time, to the box.
      const back = [];
      for (let i = 0; i < after.length; i++) {
        await display.x("xdotool", ["key", "shift+Tab"]);
        const want = i + 1 < after.length ? after[after.length - 2 - i] : "search-input";
        back.push(await waitFor(async () => ((await focused())?.key === want ? want : null), { what: `Shift+Tab to ${want}`, timeoutMs: 5000 }));
      }
      assert.equal(back.at(-1), "search-input");

      // Space works the pin, Enter opens the settings panel, Escape closes it.
      const pinned = () => app.exec(`return document.getElementById("always-top-btn").classList.contains("active")`);
      const before = await pinned();
      await app.exec(`document.getElementById("always-top-btn").focus({ focusVisible: true })`);
      await display.x("xdotool", ["key", "space"]);
      await waitFor(async () => (await pinned()) !== before, { what: "Space to work the pin" });
      await display.x("xdotool", ["key", "space"]);
      await waitFor(async () => (await pinned()) === before, { what: "Space to work the pin again" });
      await app.exec(`document.getElementById("settings-btn").focus()`);
      await display.x("xdotool", ["key", "Return"]);
      await windowBecomes(app, { width: 720 }, "the settings panel opened by Enter");
      await display.x("xdotool", ["key", "Escape"]);
      await windowBecomes(app, { height: 64 }, "the bar back after Escape");
      await display.x("xdotool", ["key", "--clearmodifiers", "ctrl+alt+z"]);
    });
  }
});

describe("less motion where the desktop asks for it", () => {
  let display;
  let app;
  before(async () => {
    display = await startDisplay();
  });
  after(async () => {
    await app?.stop();
    await display?.stop();
  });

  test("with GTK's animations off the page's transitions and animations take no time", async () => {
    const home = makeHome();
    mkdirSync(join(home.env.XDG_CONFIG_HOME, "gtk-3.0"), { recursive: true });
    writeFileSync(join(home.env.XDG_CONFIG_HOME, "gtk-3.0", "settings.ini"), "[Settings]\ngtk-enable-animations=false\n");
    ({ app } = await startBar(display, { home }));
    assert.equal(await app.exec(`return matchMedia("(prefers-reduced-motion: reduce)").matches`), true);
    const durations = await app.exec(`
      const out = new Set();
      for (const e of document.querySelectorAll("*")) {
        const s = getComputedStyle(e);
        for (const d of [...s.transitionDuration.split(","), ...s.animationDuration.split(",")]) out.add(d.trim());
      }
      return [...out];`);
    assert.ok(durations.every((d) => parseFloat(d) <= 0.00001 || d === "0s"), JSON.stringify(durations));
  });
});

function hexToRgb(hex) {
  const n = parseInt(hex.slice(1), 16);
  return `rgb(${(n >> 16) & 255}, ${(n >> 8) & 255}, ${n & 255})`;
}
