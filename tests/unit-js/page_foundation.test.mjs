import { test } from "node:test";
import assert from "node:assert/strict";
import { loadPage, flush } from "./page_loader.mjs";

test("list keys read as empty when absent, unparsable or not an array, and stay stored", async () => {
  const cases = [
    ["absent", undefined, []],
    ["not JSON", "{oops", []],
    ["an object", '{"a":1}', []],
    ["a string", '"text"', []],
    ["null", "null", []],
    ["an array", '[{"id":"1"}]', [{ id: "1" }]],
  ];
  for (const [name, stored, expected] of cases) {
    const store = stored === undefined ? {} : { "zb-custom-engines": stored };
    const page = await loadPage({ store });
    const list = page.run('readList("zb-custom-engines")');
    assert.deepEqual(JSON.parse(JSON.stringify(list)), expected, name);
    assert.equal(page.storage.getItem("zb-custom-engines"), stored ?? null, name + ": stored text untouched");
  }
});

test("scalar keys fall back on empty text and switches are on unless exactly off", async () => {
  const page = await loadPage({ store: { "zb-theme": "", "zb-lang": "xx", "zb-autostart": "OFF", "zb-weather-enabled": "off" } });
  assert.equal(page.run("theme"), "dark");
  assert.equal(page.run("lang"), "xx");
  assert.equal(page.run("autostart"), true);
  assert.equal(page.run("weatherEnabled"), false);
});

test("an empty store starts dark, French, opaque, on Google, weather for Paris, autostart pushed on", async () => {
  const asked = [];
  const page = await loadPage({ host: { get_weather: (a) => { asked.push(a.city); return { temp: "9", condition: "Rain", city: "Paris", icon: "🌦️" }; } } });
  assert.deepEqual(asked, ["Paris"]);
  assert.equal(page.storage.getItem("zb-site"), "google");
  assert.equal(page.$("weather").style.display, "");
  assert.equal(page.doc.documentElement.getAttribute("data-theme"), "dark");
  assert.equal(page.doc.documentElement.getAttribute("lang"), "fr");
  assert.equal(page.doc.documentElement.style.getPropertyValue("--bar-opacity"), "1");
  assert.equal(page.run("currentSite"), "google");
  const autostart = page.calls.find((c) => c.command === "set_autostart");
  assert.deepEqual({ ...autostart.args }, { enabled: true });
  assert.deepEqual([...page.doc.querySelectorAll(".lang-card.active")].map((c) => c.getAttribute("data-lang")), ["fr"]);
});

test("stored transparency becomes the bar opacity factor, and marks the page translucent below 1", async () => {
  const cases = [["0", "1"], ["10", "0.9"], ["15", "0.85"], ["40", "0.6"], ["100", "0.6"], ["abc", "1"], ["-5", "1"], ["", "1"]];
  for (const [stored, factor] of cases) {
    const page = await loadPage({ store: { "zb-transparency": stored } });
    const root = page.doc.documentElement;
    assert.equal(root.style.getPropertyValue("--bar-opacity"), factor, JSON.stringify(stored));
    assert.equal(root.hasAttribute("data-translucent"), factor !== "1", JSON.stringify(stored));
  }
});

test("start-up sends its commands in order and asks for the bar only after get_config answered", async () => {
  let answerConfig;
  const page = await loadPage({ host: { get_config: () => new Promise((r) => { answerConfig = r; }) } });
  // Icons of the shortcut list and the fixed buttons' programs are asked for while the list is
  // built, before the sequence waits, and the window's colour whenever it changes: none is a step
  // of the sequence.
  const sequence = () => page.commands().filter((c) => c !== "app_icon" && c !== "app_program" && c !== "set_window_colour");
  // The screen's compositing is asked first: the bar's look depends on it.
  assert.deepEqual(sequence(), ["get_compositing", "get_config"], "nothing else while get_config is pending");
  answerConfig({ product: "zibrel-toolbar", version: "1.0.0" });
  await flush();
  assert.deepEqual(sequence(), ["get_compositing", "get_config", "set_ui_mode", "set_autostart", "set_edge_reservation", "set_global_shortcut", "get_system_stats", "get_weather"]);
  assert.ok(page.log.indexOf("answer get_config") < page.log.indexOf("call set_ui_mode"));
  assert.deepEqual({ ...page.calls.find((c) => c.command === "set_ui_mode").args }, { mode: "bar" });
  assert.equal(page.$("modal-version").textContent, "v1.0.0 — zibrel-toolbar");
  assert.equal(page.$("legal-year").textContent, String(new Date().getFullYear()));
});

test("a failing get_config keeps the subtitle and the start-up goes on", async () => {
  const page = await loadPage({ host: { get_config: () => { throw "boom"; }, set_ui_mode: () => { throw "mode inconnu"; } } });
  assert.equal(page.$("modal-version").textContent, "Paramètres");
  assert.deepEqual(page.commands().filter((c) => c !== "app_icon" && c !== "app_program" && c !== "set_window_colour"), ["get_compositing", "get_config", "set_ui_mode", "set_autostart", "set_edge_reservation", "set_global_shortcut", "get_system_stats", "get_weather"]);
});

test("refresh timers fire every 5 s and every 15 min", async () => {
  const page = await loadPage();
  const count = (name) => page.commands().filter((c) => c === name).length;
  await page.clock.advance(899999);
  assert.equal(count("get_system_stats"), 1 + Math.floor(899999 / 5000));
  assert.equal(count("get_weather"), 1);
  await page.clock.advance(1);
  assert.equal(count("get_weather"), 2);
});

test("a second toast replaces the first and lasts 3500 ms from its own start", async () => {
  const page = await loadPage();
  const toast = page.$("toast");
  page.run('showToast("one", true)');
  assert.equal(toast.className, "toast ok");
  await page.clock.advance(1000);
  page.run('showToast("two", false)');
  assert.equal(toast.textContent, "two");
  assert.equal(toast.className, "toast ko");
  await page.clock.advance(3499);
  assert.equal(toast.className, "toast ko");
  await page.clock.advance(1);
  assert.equal(toast.className, "toast hidden");
});

test("a status message stays its full 6000 ms, whatever the timer of the message before it", async () => {
  const page = await loadPage();
  const line = page.$("status-msg");
  page.run('showMsg("first", false)');
  await page.clock.advance(5000);
  page.run('showMsg("second", true)');
  assert.equal(line.className, "status-msg ok");
  await page.clock.advance(1000);
  assert.equal(line.textContent, "second", "the first message's timer would have fired here");
  await page.clock.advance(4999);
  assert.deepEqual([line.textContent, line.className], ["second", "status-msg ok"]);
  await page.clock.advance(1);
  assert.equal(line.textContent, "");
  assert.equal(line.className, "status-msg");
});

test("always-on-top follows the host answer, keeps state on failure, and its title follows the state across a language change", async () => {
  let answer = () => false;
  const page = await loadPage({ host: { toggle_always_on_top: () => answer() } });
  const btn = page.$("always-top-btn");
  assert.ok(btn.classList.contains("active"));
  btn.click();
  await flush();
  assert.equal(btn.classList.contains("active"), false);
  assert.equal(btn.title, "En arrière-plan");
  answer = () => { throw "window gone"; };
  btn.click();
  await flush();
  assert.equal(btn.classList.contains("active"), false);
  assert.equal(btn.title, "En arrière-plan");
  page.run('lang = "en"; applyLanguageUI()');
  assert.equal(btn.title, "In background");
  assert.equal(btn.classList.contains("active"), false);
  answer = () => true;
  btn.click();
  await flush();
  assert.deepEqual([btn.classList.contains("active"), btn.title], [true, "Always on top"]);
});

test("minimise sends minimize_window", async () => {
  const page = await loadPage();
  page.$("minimize-btn").click();
  await flush();
  assert.equal(page.commands().at(-1), "minimize_window");
});

test("without the bridge the script stops before touching the page", async () => {
  const page = await loadPage({ bridge: false, store: { "zb-theme": "light" } });
  assert.ok(page.loadError);
  assert.equal(page.doc.documentElement.getAttribute("data-theme"), "dark");
  assert.equal(page.storage.getItem("zb-site"), null);
});
