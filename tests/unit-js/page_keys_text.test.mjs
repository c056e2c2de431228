// The page's text inputs and texts as a person meets them: Enter from an input method or a
// held key, the direction of Arabic text blocks, and the wording of the system it runs on.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { loadPage, flush } from "./page_loader.mjs";

const I18N_SOURCE = readFileSync(new URL("../../src/i18n.js", import.meta.url), "utf8");

// Every input that acts on Enter, with what a plain Enter there does.
const INPUTS = [
  { id: "search-input", fill: { "search-input": "paris" } },
  { id: "engine-name", fill: { "engine-name": "Mine", "engine-url": "https://mine.example/?q={q}" } },
  { id: "engine-url", fill: { "engine-name": "Mine", "engine-url": "https://mine.example/?q={q}" } },
  { id: "shortcut-name", fill: { "shortcut-name": "Calc", "shortcut-app": "calc" } },
  { id: "shortcut-app", fill: { "shortcut-name": "Calc", "shortcut-app": "calc" } },
];
// The installed application the shortcut's program names.
const HOST = { search_apps: () => [{ id: "org.example.Calc.desktop", name: "Calc", icon: "", program: "calc" }] };

async function pressIn(page, input, init) {
  for (const [id, value] of Object.entries(input.fill)) page.$(id).value = value;
  const before = { calls: page.calls.length, store: JSON.stringify(page.storage.snapshot()) };
  let focused = null;
  page.$("shortcut-app").focus = () => (focused = "shortcut-app");
  page.$(input.id).dispatchEvent(page.event("keydown", { key: "Enter", keyCode: 13, ...init }));
  await flush();
  return {
    sent: page.calls.slice(before.calls).map((c) => c.command),
    storeChanged: JSON.stringify(page.storage.snapshot()) !== before.store,
    // A form's message shows beside its field or button; the status line is the panel's own.
    status: page.$("status-msg").textContent + [...page.doc.querySelectorAll(".field-msg")].map((m) => m.textContent).join(""),
    focused,
  };
}

test("Enter that confirms a composition or repeats a held key does nothing in any input", async () => {
  const kinds = [
    ["composition with keyCode 229", { keyCode: 229 }],
    ["composition flagged isComposing", { isComposing: true }],
    ["both", { keyCode: 229, isComposing: true }],
    ["held key repeat", { repeat: true }],
  ];
  for (const input of INPUTS) {
    for (const [name, init] of kinds) {
      const page = await loadPage({ host: HOST });
      const r = await pressIn(page, input, init);
      assert.deepEqual(r, { sent: [], storeChanged: false, status: "", focused: null }, `${input.id}: ${name}`);
    }
  }
});

test("a plain Enter still acts in each input (the table above is not vacuous)", async () => {
  const expected = {
    "search-input": (r) => r.sent.includes("open_url") && r.storeChanged,
    "engine-name": (r) => r.storeChanged && r.status === "Moteur ajouté.",
    "engine-url": (r) => r.storeChanged && r.status === "Moteur ajouté.",
    "shortcut-name": (r) => !r.storeChanged && r.focused === "shortcut-app",
    "shortcut-app": (r) => r.storeChanged && r.status === "Raccourci ajouté.",
  };
  for (const input of INPUTS) {
    const page = await loadPage({ host: HOST });
    const r = await pressIn(page, input, {});
    assert.ok(expected[input.id](r), `${input.id}: ${JSON.stringify(r)}`);
  }
});

test("holding Enter in the search box opens one tab, not one per repeat", async () => {
  const page = await loadPage();
  const input = page.$("search-input");
  input.value = "paris";
  input.dispatchEvent(page.event("keydown", { key: "Enter" }));
  for (let i = 0; i < 5; i++) input.dispatchEvent(page.event("keydown", { key: "Enter", repeat: true }));
  await flush();
  assert.equal(page.commands().filter((c) => c === "open_url").length, 1);
});

const ARABIC = /[\u0600-\u06FF]/;

function ownText(el) {
  const direct = [...el.childNodes].filter((c) => c.nodeType === c.TEXT_NODE).map((c) => c.textContent).join("");
  return direct + " " + (el.getAttribute("placeholder") || "");
}

test("in Arabic every text block that shows Arabic carries its own right-to-left direction, and so do the rows that go with a text; the bar and panels none", async () => {
  const page = await loadPage({
    i18n: I18N_SOURCE,
    store: {
      "zb-lang": "ar",
      "zb-history": JSON.stringify(["مرحبا", "hello"]),
      "zb-custom-engines": JSON.stringify([{ id: "1", name: "محرك", url: "https://e.example/?q={q}" }]),
      "zb-custom-apps": JSON.stringify([{ id: "2", name: "آلة", app: "calc.exe", enabled: true }]),
    },
  });
  // The texts that only appear on an action: the history, a status message, a toast.
  page.$("search-input").focus();
  page.run('showMsg(t("msg.shortcutInvalid", lang), false); showToast(t("voice.unsupported", lang), false)');
  page.$("shortcut-list").querySelectorAll(".shortcut-input").forEach((i) => (i.value = ""));

  const blocks = [...page.doc.documentElement.querySelectorAll("*")].filter((el) => ARABIC.test(ownText(el)));
  assert.ok(blocks.length > 50, `only ${blocks.length} Arabic text blocks found`);
  const undirected = blocks
    .filter((el) => !el.closest(".lang-card"))
    .filter((el) => !["rtl", "auto"].includes(el.getAttribute("dir")))
    .map((el) => `${el.tagName}#${el.id}.${el.className} "${ownText(el).trim().slice(0, 30)}"`);
  assert.deepEqual(undirected, []);
  // Sentences that begin with a Latin name still read right to left.
  assert.equal(page.$("about-text").getAttribute("dir"), "rtl");
  assert.equal(page.$("footnote").getAttribute("dir"), "rtl");
  // What the user typed takes the direction of its own letters.
  assert.deepEqual([...page.doc.querySelectorAll(".history-item span")].map((s) => s.getAttribute("dir")), ["auto", "auto"]);
  for (const sel of ["html", "body", ".bar", ".search-wrap", "#apps", ".modal-card", ".modal-body", ".field"]) {
    for (const el of page.doc.querySelectorAll(sel)) assert.equal(el.getAttribute("dir"), null, sel);
  }
  // A heading's title and subtitle, the shortcut's row and each switch row start on the right,
  // as their texts do; the key combination itself reads left to right.
  for (const sel of [".modal-heading", ".hotkey-row", ".switch-row"]) {
    const rows = [...page.doc.querySelectorAll(sel)];
    assert.ok(rows.length > 0, sel);
    for (const el of rows) assert.equal(el.getAttribute("dir"), "rtl", sel);
  }
  assert.equal(page.$("hotkey-current").getAttribute("dir"), "ltr");

  page.run('lang = "fr"; applyLanguageUI()');
  assert.deepEqual(
    [...new Set([...page.doc.querySelectorAll("[data-i18n]")].map((el) => el.getAttribute("dir")))],
    ["ltr"],
    "back in French every block reads left to right",
  );
});

test("on Linux the start-up texts speak of the session in every language; the keys and the rest stay", async () => {
  const langs = ["fr", "en", "es", "de", "pt", "zh", "hi", "ar", "ru", "id", "ja", "it", "tr", "ko", "nl", "pl", "vi"];
  const windowsWord = /Windows|ويندوز|Виндовс|윈도우|विंडोज/;
  for (const lang of langs) {
    const linux = await loadPage({ i18n: I18N_SOURCE, platform: "linux", store: { "zb-lang": lang } });
    const plain = await loadPage({ i18n: I18N_SOURCE, store: { "zb-lang": lang } });
    const texts = (page) =>
      Object.fromEntries([...page.doc.querySelectorAll("[data-i18n]")].map((el) => [el.getAttribute("data-i18n") + "@" + el.tagName, el.textContent || el.placeholder]));
    const a = texts(linux);
    const b = texts(plain);
    assert.deepEqual(Object.keys(a), Object.keys(b), lang);
    const changed = Object.keys(a).filter((k) => a[k] !== b[k]).sort();
    assert.deepEqual(changed, ["sh.app@LABEL", "startup.enable@SPAN", "startup.section@H3"], lang);
    // The program field asks for an application or a command, not a Windows file.
    assert.doesNotMatch(a["sh.app@LABEL"], /exe/i, lang);
    for (const k of changed.filter((key) => key.startsWith("startup."))) {
      assert.match(b[k], windowsWord, `${lang} ${k}: the catalogue of record names Windows`);
      assert.doesNotMatch(a[k], windowsWord, `${lang} ${k}`);
      assert.notEqual(a[k].trim(), "", `${lang} ${k}`);
    }
    assert.match(a["startup.enable@SPAN"], /Zibrel Toolbar/, lang);
    // The catalogue itself is untouched, and the lookup follows the platform.
    assert.equal(linux.run('I18N.fr["startup.section"]'), "Démarrage de Windows");
    assert.equal(linux.run(`t("startup.section", ${JSON.stringify(lang)})`), a["startup.section@H3"]);
  }
  const unknown = await loadPage({ i18n: I18N_SOURCE, platform: "beos" });
  assert.equal(unknown.doc.querySelector('[data-i18n="startup.section"]').textContent, "Démarrage de Windows");
});
