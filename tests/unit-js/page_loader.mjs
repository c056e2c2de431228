// Loads the bar page into a happy-dom window the way the engine does: the HTML of
// src/index.html, then its two classic scripts in the window's global scope while the
// document is still loading, the end of parsing, then its modules (each with what it
// imports), then DOMContentLoaded. The host bridge records every command, timers run on a manual clock,
// and local storage starts from the given settings. happy-dom has no layout: a test gives
// the sizes the page measures with `layout`.
import fs from "node:fs";
import path from "node:path";
import vm from "node:vm";
import { fileURLToPath, pathToFileURL } from "node:url";
import { Window } from "happy-dom";

const here = path.dirname(fileURLToPath(import.meta.url));
const SRC = path.resolve(here, "../../src");
const PAGE_URL = "https://zibrel.test/index.html";

if (typeof vm.SourceTextModule !== "function") {
  throw new Error("the page modules load through vm.SourceTextModule: run node with --experimental-vm-modules (npm test)");
}

// ---- what the DOM library does not record ------------------------------------------------

// Every address given to an image, in order (favicon fallbacks), and pointer captures, per
// document. happy-dom's classes are shared by its windows, hence one wrapper for all.
const srcLogs = new WeakMap();
const pointerCaptures = new WeakMap();
let recordersInstalled = false;

function installRecorders(window) {
  if (recordersInstalled) return;
  recordersInstalled = true;
  const img = window.HTMLImageElement.prototype;
  const src = Object.getOwnPropertyDescriptor(img, "src");
  Object.defineProperty(img, "src", {
    ...src,
    set(value) {
      const log = srcLogs.get(this.ownerDocument);
      if (log) log.push([this, String(value)]);
      src.set.call(this, value);
    },
  });
  const element = window.Element.prototype;
  const capture = element.setPointerCapture;
  element.setPointerCapture = function (id) {
    const list = pointerCaptures.get(this) || [];
    list.push(id);
    pointerCaptures.set(this, list);
    return capture.call(this, id);
  };
}

// ---- manual clock --------------------------------------------------------------------------

export class Clock {
  constructor() { this.now = 0; this.timers = new Map(); this.nextId = 1; }
  setTimeout(fn, ms = 0) {
    const id = this.nextId++;
    this.timers.set(id, { fn, at: this.now + Math.max(0, ms), every: null });
    return id;
  }
  setInterval(fn, ms) {
    const id = this.nextId++;
    this.timers.set(id, { fn, at: this.now + ms, every: ms });
    return id;
  }
  clear(id) { this.timers.delete(id); }
  pending() { return [...this.timers.values()]; }
  // Runs due timers in time order, letting promise jobs settle between them.
  async advance(ms) {
    const end = this.now + ms;
    for (;;) {
      await flush();
      let next = null;
      for (const [id, t] of this.timers) if (t.at <= end && (!next || t.at < next[1].at)) next = [id, t];
      if (!next) break;
      const [id, t] = next;
      this.now = t.at;
      if (t.every) t.at += t.every; else this.timers.delete(id);
      t.fn();
    }
    this.now = end;
    await flush();
  }
}

export async function flush() {
  for (let i = 0; i < 20; i++) await new Promise((r) => setImmediate(r));
}

// ---- the page's scripts --------------------------------------------------------------------

/** The page's scripts in document order: classic ones and modules, by file name. */
export function pageScripts(html) {
  const classic = [];
  const modules = [];
  for (const m of html.matchAll(/<script\b([^>]*)><\/script>/g)) {
    const src = /\bsrc="([^"]+)"/.exec(m[1])[1];
    (/\btype="module"/.test(m[1]) ? modules : classic).push(src);
  }
  return { classic, modules };
}

// Modules are linked and run in the window's own context, so that they see the globals of the
// classic scripts as a page's modules do. One map per page: each page gets fresh modules.
function moduleLoader(window) {
  const loaded = new Map();
  const moduleAt = (file) => {
    if (!loaded.has(file)) {
      loaded.set(file, new vm.SourceTextModule(fs.readFileSync(file, "utf8"), {
        context: window,
        identifier: pathToFileURL(file).href,
      }));
    }
    return loaded.get(file);
  };
  const link = (specifier, referrer) => moduleAt(path.resolve(path.dirname(fileURLToPath(referrer.identifier)), specifier));
  return {
    // As in the page, a module's evaluation is not waited for: one that waits for ever (or
    // fails) does not hold up the next. Its failure is handed to `failed`.
    async run(name, failed) {
      const mod = moduleAt(path.join(SRC, name));
      // One already brought in by another's import has run, or is running, already.
      if (mod.status !== "unlinked") return;
      await mod.link(link);
      mod.evaluate().catch(failed);
    },
    namespace(name) {
      const mod = loaded.get(path.join(SRC, name));
      if (!mod) throw new Error(`module ${name} was not loaded`);
      return mod.namespace;
    },
  };
}

// ---- storage and host ----------------------------------------------------------------------

const DEFAULT_HOST = {
  get_config: () => ({ product: "zibrel-toolbar", version: "1.0.0" }),
  get_compositing: () => ({ composited: true }),
  get_system_stats: () => ({ cpuUsage: 7.4, ramUsed: 48, ramTotal: 100, processes: 1 }),
  get_weather: () => ({ temp: "12", condition: "Sunny", city: "Paris", icon: "☀️" }),
  toggle_always_on_top: () => false,
  app_icon: ({ appName }) => "data:image/png;base64," + Buffer.from(appName).toString("base64"),
  // Each fixed button's program on a desktop that has all six.
  app_program: ({ appName }) =>
    ({ "explorer.exe": "nautilus", "cmd.exe": "gnome-terminal", "powershell.exe": "pwsh", "calc.exe": "gnome-calculator",
       "notepad.exe": "gedit", "taskmgr.exe": "gnome-system-monitor" })[appName] ?? null,
};

/**
 * Loads the page. `host` overrides command handlers: a handler returns the answer (or a
 * promise of it) and throws a string to reject. `modules` names the modules to load instead
 * of the page's own list (each still brings what it imports).
 */
export async function loadPage(opts = {}) {
  const html = fs.readFileSync(path.join(SRC, "index.html"), "utf8");
  const scripts = pageScripts(html);
  const window = new Window({
    url: PAGE_URL,
    // The bar's window: the stylesheet's 64-pixel bar across a 1920-pixel monitor.
    width: 1860,
    height: 64,
    settings: { disableCSSFileLoading: true, disableIframePageLoading: true, navigation: { disableMainFrameNavigation: true } },
  });
  installRecorders(window);
  const doc = window.document;
  const srcLog = [];
  srcLogs.set(doc, srcLog);
  doc.write(html.replace(/<script\b[^>]*><\/script>/g, ""));
  // The engine runs the classic scripts while the document is still being parsed.
  let readyState = "loading";
  Object.defineProperty(doc, "readyState", { get: () => readyState, configurable: true });

  const clock = new Clock();
  for (const [k, v] of Object.entries(opts.store || {})) window.localStorage.setItem(k, v);
  const calls = [];
  const log = [];
  const host = { ...DEFAULT_HOST, ...(opts.host || {}) };
  const winCalls = [];
  const win = { pos: { x: 300, y: 150 }, scale: 1.5, fail: false, ...(opts.window || {}) };
  const handle = {
    getOuterPosition: () => { winCalls.push(["getOuterPosition"]); return win.fail ? Promise.reject("no window") : Promise.resolve({ ...win.pos }); },
    getScaleFactor: () => { winCalls.push(["getScaleFactor"]); return win.fail ? Promise.reject("no window") : Promise.resolve(win.scale); },
    setLogicalPosition: (x, y) => { winCalls.push(["setLogicalPosition", x, y]); return Promise.resolve(); },
  };
  const bridge = {
    invoke(command, args) {
      calls.push({ command, args });
      log.push("call " + command);
      const h = host[command];
      // The handler runs at the moment of the call, so it sees the page as the host would.
      const answer = new Promise((resolve) => resolve(h ? h(args) : null));
      return new Promise((resolve, reject) => {
        answer.then(
          (v) => { log.push("answer " + command); resolve(v); },
          (e) => { log.push("fail " + command); reject(e); });
      });
    },
    currentWindow: () => handle,
    ...(opts.platform === undefined ? {} : { platform: opts.platform }),
    ...(opts.desktopLanguage === undefined ? {} : { desktopLanguage: opts.desktopLanguage }),
  };
  const consoleErrors = [];
  Object.assign(window, {
    console: { ...console, error: (...a) => consoleErrors.push(a), warn: (...a) => consoleErrors.push(a) },
    setTimeout: (fn, ms) => clock.setTimeout(fn, ms),
    clearTimeout: (id) => clock.clear(id),
    setInterval: (fn, ms) => clock.setInterval(fn, ms),
    clearInterval: (id) => clock.clear(id),
    fetch: opts.fetch || (() => Promise.reject(new TypeError("offline"))),
  });
  if (opts.Date) window.Date = opts.Date;
  if (opts.bridge !== false) window.hostBridge = bridge;
  if (opts.speech) window[opts.speech.name] = opts.speech.ctor;

  const layout = (el, { rect = {}, scrollWidth = 0, clientWidth = 0 } = {}) => {
    const r = { left: 0, top: 0, width: 0, height: 0, ...rect };
    Object.defineProperties(el, {
      getBoundingClientRect: {
        value: () => ({ ...r, x: r.left, y: r.top, right: r.left + r.width, bottom: r.top + r.height }),
        configurable: true,
      },
      scrollWidth: { get: () => scrollWidth, configurable: true },
      clientWidth: { get: () => clientWidth, configurable: true },
    });
  };
  layout(doc.querySelector(".bar"), { rect: { height: 64 } });

  let loadError = null;
  const moduleErrors = [];
  const run = (code, filename) => vm.runInContext(code, window, { filename });
  try {
    run(opts.i18n || I18N_STUB, "i18n.js");
    run(fs.readFileSync(path.join(SRC, "renderer.js"), "utf8"), "renderer.js");
  } catch (err) {
    loadError = err;
  }
  // The parser ends after the last classic script; the modules run after that, and only then
  // comes DOMContentLoaded.
  readyState = "interactive";
  await flush();
  const modules = moduleLoader(window);
  for (const name of opts.modules || scripts.modules) {
    try {
      await modules.run(name, (err) => moduleErrors.push(err));
    } catch (err) {
      moduleErrors.push(err);
    }
  }
  await flush();
  doc.dispatchEvent(new window.Event("DOMContentLoaded", { bubbles: true }));
  await flush();

  const event = (type, init = {}) => {
    let Ctor = window.Event;
    if (type.startsWith("key")) Ctor = window.KeyboardEvent;
    else if (type.startsWith("pointer")) Ctor = window.PointerEvent;
    else if (/^(click|mouse)/.test(type)) Ctor = window.MouseEvent;
    else if ("detail" in init) Ctor = window.CustomEvent;
    const ev = new Ctor(type, { bubbles: true, cancelable: true, ...init });
    // What the event's own constructor leaves out (a legacy keyCode, a pointer's screen
    // position) is set as the engine would report it.
    for (const [k, v] of Object.entries(init)) if (ev[k] !== v) Object.defineProperty(ev, k, { value: v });
    return ev;
  };
  const $ = (id) => doc.getElementById(id);
  return {
    window, doc, clock, calls, log, win, winCalls, consoleErrors, loadError, moduleErrors, $, layout, srcLog,
    storage: {
      getItem: (k) => window.localStorage.getItem(k),
      setItem: (k, v) => window.localStorage.setItem(k, v),
      removeItem: (k) => window.localStorage.removeItem(k),
      snapshot() {
        const out = {};
        for (let i = 0; i < window.localStorage.length; i++) {
          const k = window.localStorage.key(i);
          out[k] = window.localStorage.getItem(k);
        }
        return out;
      },
    },
    /** Runs code in the page's global scope, where the classic scripts' names are. */
    run: (code) => vm.runInContext(code, window),
    /** The exports of a loaded module. */
    module: (name) => modules.namespace(name),
    commands: () => calls.map((c) => c.command),
    flush,
    event,
    captures: (el) => pointerCaptures.get(el) || [],
    focused: (el) => doc.activeElement === el,
    setInnerHeight(height) {
      Object.defineProperty(window, "innerHeight", { value: height, configurable: true, writable: true });
    },
    /** Fires an event at the page's window object (blur, focus, resize, the host's events). */
    windowEvent(type, init) { window.dispatchEvent(event(type, { bubbles: false, ...init })); },
    key(el, key) { el.dispatchEvent(event("keydown", { key })); },
    change(el, value) {
      if (value !== undefined) { if (el.type === "checkbox") el.checked = value; else el.value = value; }
      el.dispatchEvent(event("change"));
    },
  };
}

// Stand-in catalogue: English for "en", French otherwise, keys echoed when unknown.
export const I18N_STUB = `
const DEFAULT_LANG = "fr";
const I18N_TEXTS = {
  fr: { "search.btn": "Rechercher / ouvrir", "engines.name": "Nom", "sh.name": "Nom du raccourci",
        "msg.engineInvalid": "L'URL doit contenir {q} et commencer par http(s)://.",
        "msg.engineAdded": "Moteur ajouté.", "msg.shortcutAdded": "Raccourci ajouté.", "msg.nameRequired": "Donnez-lui un nom.",
        "weather.unavailable": "Météo indisponible",
        "msg.shortcutInvalid": "Programme invalide (lettres, chiffres, . _ - + espace uniquement).",
        "grp.engines": "Moteurs", "grp.custom": "Personnalisés", "about.text": "A propos FR",
        "footer.rights": "Zibrel — Tous droits réservés", "settings.title": "Paramètres",
        "top.on": "Toujours au premier plan", "top.off": "En arrière-plan", "voice.unsupported": "Non pris en charge",
        "history.title": "Historique de recherche", "history.empty": "Aucune recherche récente.",
        "history.clear": "Effacer", "engines.empty": "Aucun moteur personnalisé.", "sh.delete": "Supprimer",
        "sh.default": "Par défaut", "sh.app": "Programme", "weather.title": "Météo" },
  en: { "search.btn": "Search / open", "grp.engines": "Search engines", "grp.custom": "Custom",
        "about.text": "About EN", "footer.rights": "Zibrel — All rights reserved", "settings.title": "Settings",
        "top.on": "Always on top", "top.off": "In background", "sh.default": "Default", "sh.delete": "Delete", "engines.empty": "No custom engine.",
        "weather.title": "Weather", "history.title": "Search history", "weather.unavailable": "Weather unavailable" },
};
function i18nUsePlatform() {}
function i18nStartLanguage(desktop) { return typeof desktop === "string" && I18N_TEXTS[desktop] ? desktop : DEFAULT_LANG; }
function i18nDict(lang) { return I18N_TEXTS[lang] || I18N_TEXTS.fr; }
function t(key, lang) { return i18nDict(lang)[key] || I18N_TEXTS.fr[key] || key; }
function applyLang(lang) {
  const d = i18nDict(lang);
  for (const el of document.querySelectorAll("[data-i18n]")) {
    const text = d[el.getAttribute("data-i18n")];
    if (!text) continue;
    if (el.tagName === "INPUT" || el.tagName === "TEXTAREA") {
      if (el.hasAttribute("placeholder")) el.setAttribute("placeholder", text);
    } else el.textContent = text;
  }
  for (const el of document.querySelectorAll("[data-i18n-title]")) {
    const text = d[el.getAttribute("data-i18n-title")];
    if (text) el.setAttribute("title", text);
  }
}
`;
