// Data and runtime checks of the bar page's message catalogue (src/i18n.js).
// The script is a classic page script, so it is run in a vm context, the way a
// page would run it, rather than imported.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import vm from "node:vm";

const SOURCE = readFileSync(new URL("../../src/i18n.js", import.meta.url), "utf8");

const LANGS = ["fr", "en", "es", "de", "pt", "zh", "hi", "ar", "ru", "id", "ja", "it", "tr", "ko", "nl", "pl", "vi"];

function load() {
  const ctx = vm.createContext({});
  vm.runInContext(SOURCE, ctx, { filename: "i18n.js" });
  const get = (name) => vm.runInContext(name, ctx);
  return {
    ctx,
    I18N: get("I18N"),
    DEFAULT_LANG: get("DEFAULT_LANG"),
    i18nDict: get("i18nDict"),
    t: get("t"),
    applyLang: get("applyLang"),
  };
}

const qCount = (s) => s.split("{q}").length - 1;

test("catalogue holds the 17 languages in grid order, French by default", () => {
  const { I18N, DEFAULT_LANG } = load();
  assert.deepEqual([...Object.keys(I18N)], LANGS);
  assert.equal(DEFAULT_LANG, "fr");
});

test("every dictionary has exactly the 140 French keys with non-empty plain texts", () => {
  const { I18N } = load();
  const frKeys = [...Object.keys(I18N.fr)].sort();
  assert.equal(frKeys.length, 140);
  for (const key of frKeys) assert.match(key, /^[a-z]+\.[a-zA-Z0-9]+$/, `malformed key ${key}`);

  for (const lang of LANGS) {
    const dict = I18N[lang];
    assert.deepEqual([...Object.keys(dict)].sort(), frKeys, `key set of ${lang}`);
    for (const key of frKeys) {
      const text = dict[key];
      assert.equal(typeof text, "string", `${lang} ${key}`);
      assert.notEqual(text.trim(), "", `${lang} ${key} is empty`);
      assert.equal(text, text.trim(), `${lang} ${key} has surrounding blanks`);
      assert.doesNotMatch(text, /<[a-zA-Z/!]|&[a-zA-Z#]+;/, `${lang} ${key} carries markup`);
      assert.equal(qCount(text), qCount(I18N.fr[key]), `${lang} ${key}: "{q}" not kept as in French`);
    }
    // The address of the maker's site is not translated.
    assert.equal(dict["legal.site"], I18N.fr["legal.site"], `${lang} legal.site`);
  }
});

test("French and English keep their typography byte for byte", () => {
  const { I18N } = load();
  const cases = [
    ["fr", "search.placeholder", "Rechercher sur le web\u2026"],
    ["en", "search.placeholder", "Search the web\u2026"],
    ["fr", "picker.subtitle", "Recherche web, r\u00e9seaux, m\u00e9dias, IA\u2026"],
    ["fr", "about.text", "Zibrel Toolbar \u2014 \u00e9cosyst\u00e8me Zibrel officiel. Une barre d'outils intelligente sign\u00e9e ZIBREL."],
    ["en", "about.text", "Zibrel Toolbar \u2014 the official Zibrel ecosystem. A smart toolbar by ZIBREL."],
    ["fr", "transp.10", "10 %"],
    ["en", "transp.40", "40 %"],
    ["fr", "msg.engineInvalid", "L'URL doit contenir {q} et commencer par http(s)://."],
    ["en", "msg.shortcutInvalid", "Invalid program (letters, digits, . _ - + and space only)."],
    ["fr", "voice.unsupported", "La recherche vocale n'est pas prise en charge sur cet appareil."],
  ];
  for (const [lang, key, want] of cases) assert.equal(I18N[lang][key], want, `${lang} ${key}`);
  assert.match(I18N.fr["footer.rights"], /^\S.* \u2014 Tous droits r\u00e9serv\u00e9s$/);
  assert.match(I18N.en["footer.rights"], /^\S.* \u2014 All rights reserved$/);
});

test("t falls back from the language to French to the key itself", () => {
  const { t } = load();
  const cases = [
    // [key, lang, expected, why]
    ["weather.title", "en", "Weather", "known language"],
    ["weather.title", "de", "Wetter", "another known language"],
    ["weather.title", "xx", "M\u00e9t\u00e9o", "unknown language gives French"],
    ["weather.title", "", "M\u00e9t\u00e9o", "empty language gives French"],
    ["weather.title", undefined, "M\u00e9t\u00e9o", "no language gives French"],
    ["weather.title", "__proto__", "M\u00e9t\u00e9o", "prototype name is not a language"],
    ["weather.title", "constructor", "M\u00e9t\u00e9o", "prototype member is not a language"],
    ["no.such", "en", "no.such", "unknown key gives the key"],
    ["no.such", "xx", "no.such", "unknown key and language give the key"],
    ["toString", "fr", "toString", "prototype member is not a key"],
  ];
  for (const [key, lang, want, why] of cases) assert.equal(t(key, lang), want, why);
});

test("an empty text counts as missing in t", () => {
  const { I18N, t } = load();
  I18N.en["weather.title"] = "";
  assert.equal(t("weather.title", "en"), "M\u00e9t\u00e9o");
  delete I18N.ja["grp.ai"];
  assert.equal(t("grp.ai", "ja"), "IA");
  I18N.fr["weather.title"] = "";
  assert.equal(t("weather.title", "en"), "weather.title");
});

test("i18nDict gives French for a code the catalogue lacks", () => {
  const { I18N, i18nDict } = load();
  assert.equal(i18nDict("pl"), I18N.pl);
  for (const lang of ["xx", "", null, undefined, "FR", "__proto__", "hasOwnProperty"]) {
    assert.equal(i18nDict(lang), I18N.fr, String(lang));
  }
});

// A fake element keeps attributes apart from the value and text properties,
// as the DOM does; writing markup throws, so texts must go in as plain text.
function fakeElement(tag, attrs = {}, text = "") {
  const attributes = new Map(Object.entries(attrs));
  let content = text;
  return {
    tagName: tag.toUpperCase(),
    value: attrs.value ?? "",
    getAttribute: (name) => (attributes.has(name) ? attributes.get(name) : null),
    hasAttribute: (name) => attributes.has(name),
    setAttribute: (name, v) => attributes.set(name, String(v)),
    get textContent() { return content; },
    set textContent(v) { content = String(v); },
    set innerHTML(_) { throw new Error("markup written into an element"); },
  };
}

function fakeDocument(elements) {
  return {
    querySelectorAll(selector) {
      const m = /^\[([a-z0-9-]+)\]$/.exec(selector);
      if (!m) throw new Error(`selector not supported by the fake: ${selector}`);
      return elements.filter((el) => el.hasAttribute(m[1]));
    },
  };
}

function pageFixture() {
  const els = {
    searchInput: fakeElement("input", { "data-i18n": "search.placeholder", placeholder: "Rechercher sur le web\u2026" }),
    engineName: fakeElement("input", { "data-i18n": "engines.name", placeholder: "Perplexity" }),
    valueInput: fakeElement("input", { "data-i18n": "engines.add", value: "Ajouter" }),
    bareInput: fakeElement("input", { "data-i18n": "engines.add" }),
    area: fakeElement("textarea", { "data-i18n": "sh.name", placeholder: "Spotify" }),
    hint: fakeElement("p", { "data-i18n": "engines.hint" }, "URL avec {q} remplac\u00e9 par la recherche."),
    option: fakeElement("option", { "data-i18n": "transp.10", value: "10" }, "10 %"),
    gear: fakeElement("button", { "data-i18n-title": "settings.tooltip", title: "Param\u00e8tres" }),
    both: fakeElement("div", { "data-i18n": "weather.section", "data-i18n-title": "weather.title", title: "M\u00e9t\u00e9o" }, "M\u00e9t\u00e9o"),
    unknown: fakeElement("span", { "data-i18n": "no.such", "data-i18n-title": "no.such", title: "Titre" }, "Texte"),
  };
  return { els, document: fakeDocument(Object.values(els)) };
}

test("applyLang writes placeholders, values, texts and titles", () => {
  const cat = load();
  const { els, document } = pageFixture();
  cat.ctx.document = document;

  cat.applyLang("en");

  assert.equal(els.searchInput.getAttribute("placeholder"), "Search the web\u2026");
  assert.equal(els.searchInput.value, "", "placeholder inputs keep their value");
  assert.equal(els.engineName.getAttribute("placeholder"), "Name", "sample placeholder replaced");
  assert.equal(els.valueInput.value, "Add");
  assert.equal(els.valueInput.hasAttribute("placeholder"), false);
  assert.equal(els.bareInput.value, "", "input with neither attribute is left alone");
  assert.equal(els.bareInput.hasAttribute("placeholder"), false);
  assert.equal(els.area.getAttribute("placeholder"), "Shortcut name");
  assert.equal(els.area.textContent, "");
  assert.equal(els.hint.textContent, "URL with {q} replaced by the search.");
  assert.equal(els.option.textContent, "10 %");
  assert.equal(els.option.getAttribute("value"), "10", "option keeps its value");
  assert.equal(els.gear.getAttribute("title"), "Settings");
  assert.equal(els.gear.textContent, "", "a title key does not touch the text");
  assert.equal(els.both.textContent, "Weather");
  assert.equal(els.both.getAttribute("title"), "Weather");
  assert.equal(els.unknown.textContent, "Texte", "unknown key keeps the element's text");
  assert.equal(els.unknown.getAttribute("title"), "Titre", "unknown key keeps the title");

  // A code the catalogue lacks puts French back everywhere.
  cat.applyLang("xx");
  assert.equal(els.engineName.getAttribute("placeholder"), "Nom");
  assert.equal(els.hint.textContent, "URL avec {q} remplac\u00e9 par la recherche.");
  assert.equal(els.gear.getAttribute("title"), "Param\u00e8tres");
  assert.equal(els.both.textContent, "M\u00e9t\u00e9o");
});

test("applyLang leaves an element alone when its text is missing in the language", () => {
  const cat = load();
  const { els, document } = pageFixture();
  cat.ctx.document = document;
  cat.applyLang("de");
  cat.I18N.en["weather.section"] = "";
  delete cat.I18N.en["weather.title"];
  delete cat.I18N.en["sh.name"];

  cat.applyLang("en");

  assert.equal(els.both.textContent, "Wetter", "no French fallback for text");
  assert.equal(els.both.getAttribute("title"), "Wetter", "no French fallback for title");
  assert.equal(els.area.getAttribute("placeholder"), "Name der Verkn\u00fcpfung", "no French fallback for placeholder");
  assert.equal(els.hint.textContent, "URL with {q} replaced by the search.", "present texts still change");
});
