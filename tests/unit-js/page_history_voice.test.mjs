import { test } from "node:test";
import assert from "node:assert/strict";
import { loadPage, flush } from "./page_loader.mjs";

const history = (page) => JSON.parse(page.storage.getItem("zb-history"));

test("pushHistory keeps the newest letter case and at most fifteen entries", async () => {
  const page = await loadPage();
  for (const q of ["Paris", "london", "PARIS"]) page.run(`pushHistory(${JSON.stringify(q)})`);
  assert.deepEqual(history(page), ["PARIS", "london"]);
  for (let i = 1; i <= 16; i++) page.run(`pushHistory("q${i}")`);
  const h = history(page);
  assert.equal(h.length, 15);
  assert.equal(h[0], "q16");
  assert.equal(h[14], "q2");
});

test("an unreadable history is replaced by the next query", async () => {
  const page = await loadPage({ store: { "zb-history": "not json" } });
  page.run('pushHistory("a")');
  assert.deepEqual(history(page), ["a"]);
});

test("the drop-down shows on focus, lists entries as text, and hides 180 ms after blur", async () => {
  const page = await loadPage({ store: { "zb-history": JSON.stringify(["<b>x</b>", "two"]) } });
  const input = page.$("search-input");
  const drop = page.$("search-history");
  input.focus();
  assert.equal(drop.classList.contains("hidden"), false);
  assert.equal(drop.querySelector(".history-head span").textContent, "Historique de recherche");
  const items = [...drop.querySelectorAll(".history-item")];
  assert.deepEqual(items.map((i) => i.querySelector("span").textContent), ["<b>x</b>", "two"]);
  assert.equal(items[0].querySelectorAll("b").length, 0);
  input.blur();
  await page.clock.advance(179);
  assert.equal(drop.classList.contains("hidden"), false);
  await page.clock.advance(1);
  assert.equal(drop.classList.contains("hidden"), true);
});

test("a history item searches its text and moves it to the front", async () => {
  const page = await loadPage({ store: { "zb-history": JSON.stringify(["one", "two"]) } });
  page.$("search-input").focus();
  page.$("search-history").querySelectorAll(".history-item")[1].click();
  await flush();
  assert.equal(page.$("search-input").value, "two");
  assert.equal(page.calls.at(-1).args.url, "https://www.google.com/search?q=two");
  assert.deepEqual(history(page), ["two", "one"]);
  assert.ok(page.$("search-history").classList.contains("hidden"));
});

test("clearing removes the key and leaves the head and the empty line", async () => {
  const page = await loadPage({ store: { "zb-history": JSON.stringify(["one"]) } });
  page.$("search-input").focus();
  page.$("search-history").querySelector(".history-clear").click();
  assert.equal(page.storage.getItem("zb-history"), null);
  const drop = page.$("search-history");
  assert.equal(drop.querySelectorAll(".history-head").length, 1);
  assert.equal(drop.querySelectorAll(".history-clear").length, 1);
  assert.equal(drop.querySelector(".history-empty").textContent, "Aucune recherche récente.");
  assert.equal(drop.querySelectorAll(".history-item").length, 0);
});

test("without a recogniser class the voice button is not offered, and a click on it does nothing", async () => {
  const page = await loadPage();
  assert.equal(page.$("voice-btn").hidden, true);
  page.$("voice-btn").click();
  assert.equal(page.$("toast").textContent, "");
  assert.equal(page.$("toast").className, "toast hidden");
  const offered = await loadPage({ speech: { name: "webkitSpeechRecognition", ctor: class {} } });
  assert.equal(offered.$("voice-btn").hidden, false, "with a recogniser the button is there");
});

function fakeRecognition() {
  const made = [];
  class Rec {
    constructor() { this.aborted = 0; made.push(this); }
    start() { this.started = true; }
    abort() { this.aborted++; }
  }
  return { made, ctor: Rec };
}

test("voice input listens in the page language, searches the transcript and returns to idle", async () => {
  const fake = fakeRecognition();
  const page = await loadPage({ store: { "zb-lang": "ar" }, speech: { name: "webkitSpeechRecognition", ctor: fake.ctor } });
  const btn = page.$("voice-btn");
  btn.click();
  const rec = fake.made[0];
  assert.equal(rec.lang, "ar");
  assert.equal(rec.interimResults, false);
  assert.equal(rec.maxAlternatives, 1);
  rec.onstart();
  assert.ok(btn.classList.contains("listening"));
  rec.onresult({ results: [[{ transcript: "  météo lyon " }]] });
  await flush();
  assert.equal(page.$("search-input").value, "météo lyon");
  assert.equal(page.calls.at(-1).args.url, "https://www.google.com/search?q=m%C3%A9t%C3%A9o%20lyon");
  assert.equal(btn.classList.contains("listening"), false);
  assert.equal(page.run("listening"), false);
});

test("a second click cancels, also before the start is reported, and late events of an old recogniser are ignored", async () => {
  const fake = fakeRecognition();
  const page = await loadPage({ speech: { name: "SpeechRecognition", ctor: fake.ctor } });
  const btn = page.$("voice-btn");
  btn.click();
  btn.click();
  assert.equal(fake.made.length, 1, "no second recogniser while the first is starting");
  assert.equal(fake.made[0].aborted, 1);
  btn.click();
  const second = fake.made[1];
  second.onstart();
  fake.made[0].onend();
  assert.ok(btn.classList.contains("listening"), "the old recogniser's end does not stop the new one");
  btn.click();
  assert.equal(second.aborted, 1);
  assert.equal(btn.classList.contains("listening"), false);
});

test("a recogniser that throws on start leaves the button idle", async () => {
  class Broken { start() { throw new Error("not allowed"); } abort() {} }
  const page = await loadPage({ speech: { name: "SpeechRecognition", ctor: Broken } });
  page.$("voice-btn").click();
  assert.equal(page.run("recognizer"), null);
  assert.equal(page.run("listening"), false);
});
