import { test } from "node:test";
import { readFileSync } from "node:fs";
import assert from "node:assert/strict";
import { loadPage, flush } from "./page_loader.mjs";

const plain = (v) => JSON.parse(JSON.stringify(v));
const bar = (page) => page.doc.querySelector(".bar");

test("each panel asks for its window size at its own moment of the opening", async () => {
  const seen = {};
  const page = await loadPage({ host: { set_ui_mode: ({ mode }) => {
    seen[mode] = {
      barHidden: bar(page).classList.contains("hidden-by-modal"),
      settingsShown: !page.$("settings-modal").classList.contains("hidden"),
      pickerShown: !page.$("site-picker-modal").classList.contains("hidden"),
    };
    return null;
  } } });
  page.$("settings-btn").click();
  await flush();
  assert.deepEqual(seen.settings, { barHidden: true, settingsShown: true, pickerShown: false });
  assert.deepEqual(plain(page.run("savedBarPos")), { x: 200, y: 100 });
  page.$("modal-close").click();
  await flush();
  page.$("site-current").click();
  await flush();
  assert.deepEqual(seen.picker, { barHidden: true, settingsShown: false, pickerShown: false });
});

test("closing restores the bar at the saved place; the overlay does not close the panel", async () => {
  const page = await loadPage();
  page.$("settings-btn").click();
  await flush();
  page.$("settings-modal").click();
  assert.equal(page.$("settings-modal").classList.contains("hidden"), false);
  page.win.pos = { x: 0, y: 0 };
  page.$("modal-close").click();
  await flush();
  assert.ok(page.$("settings-modal").classList.contains("hidden"));
  assert.equal(bar(page).classList.contains("hidden-by-modal"), false);
  assert.deepEqual(plain(page.calls.at(-1)), { command: "restore_bar", args: { x: 200, y: 100 } });
});

test("Escape closes the settings panel first and does nothing with both panels hidden", async () => {
  const page = await loadPage();
  const escape = () => page.doc.dispatchEvent(page.event("keydown", { key: "Escape" }));
  const before = page.calls.length;
  escape();
  await flush();
  assert.equal(page.calls.length, before);
  assert.equal(bar(page).classList.contains("hidden-by-modal"), false);
  page.$("settings-btn").click();
  await flush();
  page.$("site-picker-modal").classList.remove("hidden");
  escape();
  await flush();
  assert.ok(page.$("settings-modal").classList.contains("hidden"));
  assert.equal(page.$("site-picker-modal").classList.contains("hidden"), false);
  assert.ok(bar(page).classList.contains("hidden-by-modal"), "the picker still holds the window");
  escape();
  assert.ok(page.$("site-picker-modal").classList.contains("hidden"));
  assert.equal(bar(page).classList.contains("hidden-by-modal"), false);
});

test("controls start from the store", async () => {
  const cases = [
    [{}, { city: "Paris", weather: true, autostart: true, transparency: 0 }],
    [{ "zb-city": "", "zb-weather-enabled": "off", "zb-autostart": "off", "zb-transparency": "30" }, { city: "Paris", weather: false, autostart: false, transparency: 3 }],
    [{ "zb-city": "Lyon", "zb-transparency": "15" }, { city: "Lyon", weather: true, autostart: true, transparency: -1 }],
  ];
  for (const [store, want] of cases) {
    const page = await loadPage({ store });
    assert.deepEqual({
      city: page.$("weather-city").value,
      weather: page.$("weather-enable").checked,
      autostart: page.$("autostart-enable").checked,
      transparency: page.$("transparency-select").selectedIndex,
    }, want, JSON.stringify(store));
  }
  const page = await loadPage({ store: { "zb-transparency": "15" } });
  assert.equal(page.doc.documentElement.style.getPropertyValue("--bar-opacity"), "0.85");
});

test("theme and transparency apply at once and are stored", async () => {
  const page = await loadPage({ store: { "zb-lang": "en" } });
  page.$("theme-light").click();
  assert.equal(page.doc.documentElement.getAttribute("data-theme"), "light");
  assert.equal(page.storage.getItem("zb-theme"), "light");
  assert.deepEqual([...page.doc.querySelectorAll(".lang-card.active")].map((c) => c.getAttribute("data-lang")), ["en"]);
  page.change(page.$("transparency-select"), "30");
  assert.equal(page.storage.getItem("zb-transparency"), "30");
  assert.equal(page.doc.documentElement.style.getPropertyValue("--bar-opacity"), "0.7");
});

test("without a compositing manager the bar stays opaque, the setting says why, and a compositor appearing or leaving is followed", async () => {
  const cases = [
    // [answer of get_compositing, opacity, note shown]
    [{ composited: true }, "0.6", false],
    [{ composited: false }, "1", true],
  ];
  for (const [answer, opacity, note] of cases) {
    const page = await loadPage({ store: { "zb-transparency": "40" }, host: { get_compositing: () => answer } });
    await flush();
    const label = JSON.stringify(answer);
    assert.equal(page.doc.documentElement.style.getPropertyValue("--bar-opacity"), opacity, label);
    assert.equal(page.doc.documentElement.hasAttribute("data-translucent"), !note, label);
    assert.equal(!page.$("transparency-note").classList.contains("hidden"), note, label);
    assert.match(page.$("transparency-note").textContent, /Aucun gestionnaire de composition/, label);
    // The choice stays stored as it was.
    assert.equal(page.storage.getItem("zb-transparency"), "40", label);
  }
  // The host's events follow the screen both ways.
  const page = await loadPage({ store: { "zb-transparency": "30" }, host: { get_compositing: () => ({ composited: false }) } });
  await flush();
  const opacity = () => page.doc.documentElement.style.getPropertyValue("--bar-opacity");
  assert.equal(opacity(), "1");
  page.windowEvent("zb-compositing", { detail: { composited: true } });
  assert.equal(opacity(), "0.7");
  assert.ok(page.$("transparency-note").classList.contains("hidden"));
  page.windowEvent("zb-compositing", { detail: { composited: false } });
  assert.equal(opacity(), "1");
  // An event without a state changes nothing.
  page.windowEvent("zb-compositing", { detail: {} });
  assert.equal(opacity(), "1");
  assert.ok(!page.$("transparency-note").classList.contains("hidden"));
});

test("a language card rewrites texts, rebuilds the lists and moves the mark; the version line stays", async () => {
  const page = await loadPage();
  assert.equal(page.$("modal-version").textContent, "v1.0.0 — zibrel-toolbar");
  page.doc.querySelector('.lang-card[data-lang="en"]').click();
  assert.equal(page.storage.getItem("zb-lang"), "en");
  assert.equal(page.run("lang"), "en");
  assert.equal(page.$("modal-version").textContent, "v1.0.0 — zibrel-toolbar", "the version is no catalogue text");
  assert.equal(page.$("about-text").textContent, "About EN");
  assert.equal(page.$("footnote").textContent, "Zibrel — All rights reserved");
  assert.equal(page.doc.querySelector("#site-menu .site-group").textContent, "🔎 Search engines");
  assert.equal(page.doc.querySelector("#engine-list .engine-empty").textContent, "No custom engine.");
  assert.equal(page.doc.querySelector("#shortcut-list .shortcut-badge").textContent, "Default");
  assert.deepEqual([...page.doc.querySelectorAll(".lang-card.active")].map((c) => c.getAttribute("data-lang")), ["en"]);
});

test("the city field stores the trimmed text and an emptied field asks for Paris", async () => {
  const asked = [];
  const page = await loadPage({ host: { get_weather: ({ city }) => { asked.push(city); return { temp: "1", icon: "☀️", city, condition: "" }; } } });
  page.change(page.$("weather-city"), "  Lyon ");
  page.change(page.$("weather-city"), "");
  await flush();
  assert.equal(page.storage.getItem("zb-city"), "");
  assert.equal(page.$("weather-city").value, "");
  assert.deepEqual(asked, ["Paris", "Lyon", "Paris"]);
});

test("the weather switch stores on/off, hides at once, and refreshes when on", async () => {
  const page = await loadPage();
  const count = () => page.commands().filter((c) => c === "get_weather").length;
  page.change(page.$("weather-enable"), false);
  assert.equal(page.storage.getItem("zb-weather-enabled"), "off");
  assert.equal(page.$("weather").style.display, "none");
  await flush();
  assert.equal(count(), 1);
  page.change(page.$("weather-enable"), true);
  await flush();
  assert.equal(page.storage.getItem("zb-weather-enabled"), "on");
  assert.equal(page.$("weather").style.display, "");
  assert.equal(count(), 2);
});

test("the start-up switch stores its state and tells the host, ignoring a failure", async () => {
  const page = await loadPage({ host: { set_autostart: ({ enabled }) => { if (!enabled) throw "reg delete a échoué"; return null; } } });
  page.change(page.$("autostart-enable"), false);
  await flush();
  assert.equal(page.storage.getItem("zb-autostart"), "off");
  assert.equal(page.run("autostart"), false);
  assert.deepEqual(plain(page.calls.at(-1)), { command: "set_autostart", args: { enabled: false } });
  assert.equal(page.$("toast").className, "toast hidden");
});

test("beside the start-up switch, the panel says the switch is how the automatic start is turned off", async () => {
  const i18n = readFileSync(new URL("../../src/i18n.js", import.meta.url), "utf8");
  const page = await loadPage({ i18n, platform: "linux", store: { "zb-lang": "en" } });
  const hint = page.$("autostart-hint");
  // In the switch's own section, right after its row: read together with it.
  assert.equal(hint.previousElementSibling, page.$("autostart-enable").closest(".switch-row"));
  assert.equal(hint.getAttribute("data-i18n"), "startup.offHint");
  assert.match(hint.textContent, /untick this switch/);
});

test("legal links open the maker's pages through the host", async () => {
  const page = await loadPage();
  const cases = [
    ["legal-tos", "https://zibrel.com/conditions-utilisation"],
    ["legal-privacy", "https://zibrel.com/confidentialite"],
    ["legal-site", "https://zibrel.com"],
  ];
  for (const [id, url] of cases) {
    const ev = page.event("click");
    page.$(id).dispatchEvent(ev);
    await flush();
    assert.equal(ev.defaultPrevented, true, id);
    assert.deepEqual(plain(page.calls.at(-1)), { command: "open_url", args: { url } }, id);
  }
});
