import { test } from "node:test";
import assert from "node:assert/strict";
import { loadPage, flush } from "./page_loader.mjs";

const titles = (page) => [...page.doc.querySelectorAll("#site-menu .site-group")].map((g) => g.textContent);

test("the list has seven group titles and 31 entries, translated on a language change", async () => {
  const page = await loadPage();
  assert.equal(titles(page).length, 7);
  assert.equal(titles(page)[0], "🔎 Moteurs");
  const items = [...page.doc.querySelectorAll("#site-menu .site-item")];
  assert.equal(items.length, 31);
  const img = items[0].querySelector("img");
  assert.equal(img.getAttribute("class"), "favicon");
  assert.equal(img.alt, "");
  assert.equal(img.loading, "lazy");
  page.run('lang = "en"; applyLanguageUI()');
  assert.equal(titles(page)[0], "🔎 Search engines");
});

test("opening saves the position first, then hides the bar, asks for the picker and shows it", async () => {
  const page = await loadPage();
  page.$("settings-modal").classList.remove("hidden");
  const before = page.calls.length;
  page.$("site-current").click();
  assert.ok(page.$("settings-modal").classList.contains("hidden"), "settings hidden at once");
  assert.equal(page.calls.length, before, "nothing sent before the position is read");
  await flush();
  assert.deepEqual(JSON.parse(JSON.stringify(page.calls.at(-1))), { command: "set_ui_mode", args: { mode: "picker" } });
  assert.ok(page.doc.querySelector(".bar").classList.contains("hidden-by-modal"));
  assert.equal(page.$("site-picker-modal").classList.contains("hidden"), false);
  assert.deepEqual(JSON.parse(JSON.stringify(page.run("savedBarPos"))), { x: 200, y: 100 });
});

test("choosing an entry stores it, labels the bar and restores the bar where it was", async () => {
  const page = await loadPage();
  page.$("site-current").click();
  await flush();
  const youtube = [...page.doc.querySelectorAll("#site-menu .site-item")].find((i) => i.getAttribute("data-site") === "youtube");
  youtube.click();
  await flush();
  assert.equal(page.storage.getItem("zb-site"), "youtube");
  assert.equal(page.$("site-current-name").textContent, "YouTube");
  assert.match(page.$("site-current-icon").src, /youtube\.com/);
  assert.ok(page.$("site-picker-modal").classList.contains("hidden"));
  assert.equal(page.doc.querySelector(".bar").classList.contains("hidden-by-modal"), false);
  assert.deepEqual(JSON.parse(JSON.stringify(page.calls.at(-1))), { command: "restore_bar", args: { x: 200, y: 100 } });
});

test("the close button, an overlay click and Escape close the picker; a click on the card does not", async () => {
  const page = await loadPage();
  const overlay = page.$("site-picker-modal");
  const open = async () => { page.$("site-current").click(); await flush(); };
  await open();
  overlay.querySelector(".modal-card").click();
  assert.equal(overlay.classList.contains("hidden"), false);
  overlay.click();
  assert.ok(overlay.classList.contains("hidden"));
  await open();
  page.$("picker-close").click();
  assert.ok(overlay.classList.contains("hidden"));
  await open();
  page.doc.dispatchEvent(page.event("keydown", { key: "Escape" }));
  assert.ok(overlay.classList.contains("hidden"));
  assert.equal(page.commands().filter((c) => c === "restore_bar").length, 3);
});

test("closing with the settings panel showing leaves the bar hidden and sends nothing", async () => {
  const page = await loadPage();
  page.$("site-current").click();
  await flush();
  page.$("settings-modal").classList.remove("hidden");
  const before = page.calls.length;
  page.run("closeSitePicker()");
  assert.ok(page.doc.querySelector(".bar").classList.contains("hidden-by-modal"));
  assert.equal(page.calls.length, before);
});

test("a failed position read keeps the earlier one; with none saved closing sends nothing", async () => {
  const page = await loadPage({ window: { fail: true } });
  page.$("site-current").click();
  await flush();
  page.$("picker-close").click();
  assert.equal(page.commands().includes("restore_bar"), false);
  page.win.fail = false;
  page.$("site-current").click();
  await flush();
  page.win.fail = true;
  page.win.pos = { x: 0, y: 0 };
  page.$("picker-close").click();
  page.$("site-current").click();
  await flush();
  page.$("picker-close").click();
  assert.deepEqual(page.calls.filter((c) => c.command === "restore_bar").map((c) => ({ ...c.args })), [{ x: 200, y: 100 }, { x: 200, y: 100 }]);
});

test("a stored destination that does not exist shows and stores Google, where its searches go", async () => {
  for (const stored of ["custom:42", "nowhere"]) {
    const page = await loadPage({ store: { "zb-site": stored } });
    assert.equal(page.$("site-current-name").textContent, "Google", stored);
    assert.ok(page.$("site-current-icon").src.includes("google.com"), stored);
    assert.equal(page.storage.getItem("zb-site"), "google", stored);
  }
  const page = await loadPage({ store: { "zb-site": "custom:42" } });
  assert.equal(page.commands().includes("restore_bar"), false, "start-up selection restores nothing");
});
