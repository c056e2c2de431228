// Real keys typed into the box as a person types them: right after a click, whatever the results
// panel and its window are doing, and after every stored setting was replaced by junk.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { waitFor, sleep } from "./lib/harness.mjs";
import { startDisplay, startBar, reloadWith, xClick, store, windowBecomes } from "./lib/page_helpers.mjs";
import { barAt, cleanUp } from "./lib/window_helpers.mjs";

const SETTINGS = [
  "zb-autostart", "zb-city", "zb-custom-apps", "zb-custom-engines", "zb-global-shortcut", "zb-history", "zb-lang",
  "zb-reserve-edge", "zb-site", "zb-suggest", "zb-theme", "zb-transparency", "zb-weather-enabled",
];

/** The middle of an element of the bar page, in page coordinates. */
const middleOf = (app, css) =>
  app.exec(`const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];`, [css]);

/** What the page says of the box and its panel, for a failure's message. */
const panelState = (app) =>
  app.exec(`const d = document.getElementById("search-history");
    return JSON.stringify({ active: document.activeElement && (document.activeElement.id || document.activeElement.tagName),
      focused: document.hasFocus(), expanded: document.getElementById("search-input").getAttribute("aria-expanded"),
      hidden: d.classList.contains("hidden"), rows: d.querySelectorAll(".history-item").length, innerHeight,
      up: document.documentElement.classList.contains("results-up"), value: document.getElementById("search-input").value })`);

const boxValue = (app) => app.exec(`return document.getElementById("search-input").value`);

describe("keys typed right after a click in the box", () => {
  let display, app, browser;
  before(async () => {
    display = await startDisplay();
    ({ app, browser } = await startBar(display));
    await app.invoke("restore_bar", { x: 60, y: 1016 });
    await barAt(app, { x: 60, y: 1016, width: 1860, height: 64 });
  });
  after(() => cleanUp({ display, app, home: app?.home }));

  test("a history row searched, Escape, a click in the box, then keys after 0 to 400 ms: every key arrives", async () => {
    await app.exec(`localStorage.setItem("zb-history", JSON.stringify(["alpha", "bravo", "charlie"]))`);
    let searched = 0;
    for (let round = 0; round < 20; round++) {
      const delay = Math.round((round * 400) / 19);
      // The box clicked, the panel shows the history; a real click on a row searches it.
      await xClick(app, ...(await middleOf(app, "#search-input")));
      await waitFor(async () => {
        const w = await app.window("main");
        return w.height > 64 && app.exec(`return innerHeight === arguments[0] && document.documentElement.classList.contains("results-up") && document.querySelectorAll("#search-history .history-item").length > 0`, [w.height]);
      }, { what: `the history rows above the bar (round ${round})` }).catch(async (err) => {
        throw new Error(`${err.message}; window ${JSON.stringify(await app.window("main"))}, page ${await panelState(app)}`);
      });
      await xClick(app, ...(await middleOf(app, "#search-history .history-item")));
      searched += 1;
      await browser.nth(searched);
      await display.x("xdotool", ["key", "Escape"]);
      await barAt(app, { x: 60, y: 1016, width: 1860, height: 64 }, `the bar back (round ${round})`);
      await windowBecomes(app, { height: 64 }, `the page at the bar's size (round ${round})`);
      // The searched text stays in the box; the click puts the caret after it.
      const kept = await boxValue(app);
      await xClick(app, ...(await middleOf(app, "#search-input")));
      if (delay) await sleep(delay);
      await display.x("xdotool", ["type", "--delay", "40", "zebrac"]);
      const want = kept + "zebrac";
      const got = await waitFor(async () => ((await boxValue(app)) === want ? want : null), { what: `the keys in the box after ${delay} ms (round ${round})`, timeoutMs: 4000 }).catch(async () => boxValue(app));
      assert.equal(got, want, `keys typed ${delay} ms after the click (round ${round}); page ${got === want ? "" : await panelState(app)}`);
      await display.x("xdotool", ["key", "ctrl+a", "BackSpace", "Escape", "Escape"]);
      await waitFor(async () => (await boxValue(app)) === "", { what: "the box emptied" });
      // The next click is aimed where the box is on screen: the window and its page back at the
      // bar's size.
      await windowBecomes(app, { x: 60, y: 1016, width: 1860, height: 64 }, `the bar back after the keys (round ${round})`);
    }
  });
});

describe("junk in every stored setting at once", () => {
  let display, app, browser;
  before(async () => {
    display = await startDisplay();
    ({ app, browser } = await startBar(display));
  });
  after(() => cleanUp({ display, app, home: app?.home }));

  const junks = [
    ["null", () => "null"],
    ["broken JSON", () => "{not json"],
    ["an unfinished list", () => "[1,2"],
    ["a huge text", () => "x".repeat(100000)],
    ["a deep nesting", () => "[".repeat(5000) + "]".repeat(5000)],
    ["prototype keys", () => JSON.stringify({ __proto__: { polluted: true }, constructor: { prototype: { polluted: true } } })],
    ["an overflowing number", () => "-1e309"],
  ];
  for (const [what, make] of junks) {
    test(`${what} in all of them: the bar comes back usable and searches by real keys`, async () => {
      await reloadWith(app, Object.fromEntries(SETTINGS.map((k) => [k, make()])));
      const before_ = browser.urls().length;
      await sleep(1500);
      await xClick(app, ...(await middleOf(app, "#search-input")));
      await display.x("xdotool", ["type", "--delay", "40", "zebra crossing"]);
      await waitFor(async () => (await boxValue(app)) === "zebra crossing", { what: "the typed text in the box" });
      await display.x("xdotool", ["key", "Return"]);
      const url = await browser.nth(before_ + 1);
      assert.match(url, /^https:\/\/[^ ]+zebra(\+|%20)crossing/, url);
      assert.equal(await app.exec(`return Object.prototype.polluted === undefined && ({}).polluted === undefined`), true);
      const w = await app.window("main");
      assert.equal(w.height, 64, "the bar back at its own size");
      const stored = await store(app);
      assert.ok(Array.isArray(JSON.parse(stored["zb-history"])), "the history is a list again once written");
      await display.x("xdotool", ["key", "Escape", "Escape"]);
    });
  }
});
