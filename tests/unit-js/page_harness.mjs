// Loads the bar page's script into a vm context over a small fake DOM built
// from src/index.html, with a recording host bridge, a manual clock and an
// in-memory local storage. Only what the page script touches is modelled.
import fs from "node:fs";
import path from "node:path";
import vm from "node:vm";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const SRC = path.resolve(here, "../../src");
const VOID = new Set(["img", "input", "meta", "link", "br", "hr", "source"]);

// ---- fake DOM --------------------------------------------------------------

class FakeEvent {
  constructor(type, init = {}) {
    Object.assign(this, { bubbles: true, button: 0, buttons: 0, key: "" }, init);
    this.type = type;
    this.defaultPrevented = false;
    this.stopped = false;
  }
  preventDefault() { this.defaultPrevented = true; }
  stopPropagation() { this.stopped = true; }
}

function matchesCompound(el, sel) {
  if (!el || !el.tagName) return false;
  const re = /([#.]?)([\w-]+)|\[([\w-]+)(?:="([^"]*)")?\]/g;
  let m;
  let any = false;
  while ((m = re.exec(sel))) {
    any = true;
    if (m[3]) {
      if (!el.hasAttribute(m[3])) return false;
      if (m[4] !== undefined && el.getAttribute(m[3]) !== m[4]) return false;
      continue;
    }
    if (m[1] === "#") { if (el.id !== m[2]) return false; }
    else if (m[1] === ".") { if (!el.classList.contains(m[2])) return false; }
    else if (el.tagName.toLowerCase() !== m[2].toLowerCase()) return false;
  }
  return any;
}

class ClassList {
  constructor(el) { this.el = el; }
  get list() { return (this.el.getAttribute("class") || "").split(/\s+/).filter(Boolean); }
  set list(v) { this.el.setAttribute("class", v.join(" ")); }
  contains(c) { return this.list.includes(c); }
  add(...cs) { const l = this.list; for (const c of cs) if (!l.includes(c)) l.push(c); this.list = l; }
  remove(...cs) { this.list = this.list.filter((c) => !cs.includes(c)); }
  toggle(c, force) {
    const on = force === undefined ? !this.contains(c) : Boolean(force);
    if (on) this.add(c); else this.remove(c);
    return on;
  }
}

export class FakeElement {
  constructor(doc, tagName, attrs = {}) {
    this.ownerDocument = doc;
    this.tagName = tagName.toUpperCase();
    this.attrs = new Map(Object.entries(attrs));
    this.children = [];
    this.parentNode = null;
    this.text = "";
    this.listeners = {};
    this.classList = new ClassList(this);
    this.style = { display: "", props: {}, setProperty(k, v) { this.props[k] = v; } };
    this.onerror = null;
    this.checked = this.attrs.has("checked");
    this._value = this.attrs.get("value") ?? "";
    this.captured = [];
    this.focused = false;
  }
  get id() { return this.attrs.get("id") || ""; }
  get className() { return this.getAttribute("class") || ""; }
  set className(v) { this.setAttribute("class", v); }
  getAttribute(k) { return this.attrs.has(k) ? this.attrs.get(k) : null; }
  setAttribute(k, v) { this.attrs.set(k, String(v)); }
  removeAttribute(k) { this.attrs.delete(k); }
  hasAttribute(k) { return this.attrs.has(k); }
  get title() { return this.getAttribute("title") || ""; }
  set title(v) { this.setAttribute("title", v); }
  get placeholder() { return this.getAttribute("placeholder") || ""; }
  set placeholder(v) { this.setAttribute("placeholder", v); }
  get src() { return this.getAttribute("src") || ""; }
  set src(v) { this.setAttribute("src", v); this.ownerDocument.srcLog.push([this, String(v)]); }
  get href() { return this.getAttribute("href") || ""; }
  get type() { return this.getAttribute("type") || ""; }
  set type(v) { this.setAttribute("type", v); }
  get alt() { return this.getAttribute("alt") || ""; }
  set alt(v) { this.setAttribute("alt", v); }
  get loading() { return this.getAttribute("loading") || ""; }
  set loading(v) { this.setAttribute("loading", v); }
  get draggable() { return this.getAttribute("draggable") === "true"; }
  set draggable(v) { this.setAttribute("draggable", v ? "true" : "false"); }
  get width() { return Number(this.getAttribute("width") || 0); }
  set width(v) { this.setAttribute("width", v); }
  get height() { return Number(this.getAttribute("height") || 0); }
  set height(v) { this.setAttribute("height", v); }
  get dataset() {
    const el = this;
    return new Proxy({}, {
      get(_, k) {
        const name = "data-" + String(k).replace(/[A-Z]/g, (c) => "-" + c.toLowerCase());
        return el.getAttribute(name) ?? undefined;
      },
      set(_, k, v) {
        el.setAttribute("data-" + String(k).replace(/[A-Z]/g, (c) => "-" + c.toLowerCase()), v);
        return true;
      },
    });
  }
  get value() {
    if (this.tagName === "SELECT") {
      const opt = this.children.find((o) => o.selected);
      return opt ? opt.getAttribute("value") : "";
    }
    return this._value;
  }
  set value(v) {
    if (this.tagName === "SELECT") {
      // Like a browser: an unknown value leaves no option selected.
      for (const o of this.children) o.selected = o.getAttribute("value") === String(v);
      return;
    }
    this._value = String(v);
  }
  get selectedIndex() { return this.children.findIndex((o) => o.selected); }
  get textContent() { return this.text + this.children.map((c) => c.textContent).join(""); }
  set textContent(v) {
    for (const c of this.children) c.parentNode = null;
    this.children = [];
    this.text = String(v);
  }
  set innerHTML(_) { throw new Error("innerHTML is not used by the page"); }
  appendChild(child) {
    if (child.parentNode) child.remove();
    child.parentNode = this;
    this.children.push(child);
    return child;
  }
  append(...cs) { for (const c of cs) this.appendChild(typeof c === "string" ? this.ownerDocument.createTextNode(c) : c); }
  replaceChildren(...cs) { this.textContent = ""; this.append(...cs); }
  remove() {
    if (!this.parentNode) return;
    const p = this.parentNode;
    p.children = p.children.filter((c) => c !== this);
    this.parentNode = null;
  }
  get isConnected() {
    let n = this;
    while (n.parentNode) n = n.parentNode;
    return n === this.ownerDocument.documentElement;
  }
  contains(other) {
    for (let n = other; n; n = n.parentNode) if (n === this) return true;
    return false;
  }
  closest(sel) {
    for (let n = this; n && n.tagName; n = n.parentNode) if (matchesCompound(n, sel)) return n;
    return null;
  }
  *descendants() {
    for (const c of this.children) {
      if (!c.tagName) continue;
      yield c;
      yield* c.descendants();
    }
  }
  querySelectorAll(sel) {
    const parts = sel.trim().split(/\s+/);
    const out = [];
    for (const el of this.descendants()) {
      if (!matchesCompound(el, parts[parts.length - 1])) continue;
      let ok = true;
      let n = el.parentNode;
      for (let i = parts.length - 2; i >= 0 && ok; i--) {
        while (n && n.tagName && !matchesCompound(n, parts[i])) n = n.parentNode;
        if (!n || !n.tagName) ok = false; else n = n.parentNode;
      }
      if (ok) out.push(el);
    }
    return out;
  }
  querySelector(sel) { return this.querySelectorAll(sel)[0] || null; }
  addEventListener(type, fn, opts) {
    const capture = opts === true || (opts && opts.capture);
    (this.listeners[type] ||= []).push({ fn, capture });
  }
  removeEventListener(type, fn) {
    this.listeners[type] = (this.listeners[type] || []).filter((l) => l.fn !== fn);
  }
  dispatchEvent(ev) {
    ev.target ||= this;
    const pathUp = [];
    for (let n = this; n; n = n.parentNode) pathUp.push(n);
    pathUp.push(this.ownerDocument);
    for (const n of [...pathUp].reverse()) {
      for (const l of n.listeners[ev.type] || []) if (l.capture) { ev.currentTarget = n; l.fn.call(n, ev); }
    }
    for (const n of pathUp) {
      for (const l of n.listeners[ev.type] || []) if (!l.capture) { ev.currentTarget = n; l.fn.call(n, ev); }
      if (!ev.bubbles || ev.stopped) break;
    }
    return !ev.defaultPrevented;
  }
  click() { this.dispatchEvent(new FakeEvent("click")); }
  // No layout: a test sets `layout` ({rect, scrollWidth, clientWidth}) where the page measures.
  getBoundingClientRect() {
    const r = { left: 0, top: 0, width: 0, height: 0, ...((this.layout && this.layout.rect) || {}) };
    return { ...r, x: r.left, y: r.top, right: r.left + r.width, bottom: r.top + r.height };
  }
  get scrollWidth() { return (this.layout && this.layout.scrollWidth) || 0; }
  get clientWidth() { return (this.layout && this.layout.clientWidth) || 0; }
  get previousElementSibling() {
    if (!this.parentNode) return null;
    const kids = this.parentNode.children.filter((c) => c.tagName);
    return kids[kids.indexOf(this) - 1] || null;
  }
  focus() {
    this.focused = true;
    this.ownerDocument.activeElement = this;
    this.dispatchEvent(new FakeEvent("focus", { bubbles: false }));
  }
  blur() {
    this.focused = false;
    if (this.ownerDocument.activeElement === this) this.ownerDocument.activeElement = null;
    this.dispatchEvent(new FakeEvent("blur", { bubbles: false }));
  }
  /** Selects the whole text of a text field: `selection` holds its [start, end]. */
  select() { this.selection = [0, String(this.value ?? "").length]; }
  setPointerCapture(id) { this.captured.push(id); }
  releasePointerCapture() {}
  hasPointerCapture(id) { return this.captured.includes(id); }
}

class FakeText {
  constructor(text) { this.textContent = text; this.parentNode = null; }
  remove() {
    if (!this.parentNode) return;
    this.parentNode.children = this.parentNode.children.filter((c) => c !== this);
    this.parentNode = null;
  }
  *descendants() {}
}

class FakeDocument {
  constructor() {
    this.listeners = {};
    this.srcLog = [];
    this.documentElement = null;
    this.parentNode = null;
  }
  createElement(tag) { return new FakeElement(this, tag); }
  createElementNS(_ns, tag) { return new FakeElement(this, tag); }
  createTextNode(text) { return new FakeText(text); }
  getElementById(id) {
    for (const el of this.documentElement.descendants()) if (el.id === id) return el;
    return null;
  }
  querySelectorAll(sel) { return this.documentElement.querySelectorAll(sel); }
  querySelector(sel) { return this.documentElement.querySelector(sel); }
  addEventListener(type, fn, opts) { FakeElement.prototype.addEventListener.call(this, type, fn, opts); }
  dispatchEvent(ev) { ev.target ||= this; for (const l of this.listeners[ev.type] || []) l.fn.call(this, ev); }
  get body() { return this.documentElement.querySelector("body"); }
}

function decode(text) {
  return text.replace(/&amp;/g, "&").replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&quot;/g, '"');
}

// Parses our own well-formed page; not a general HTML parser.
export function parsePage(html) {
  const doc = new FakeDocument();
  const root = new FakeElement(doc, "#root");
  const stack = [root];
  const token = /<!--[\s\S]*?-->|<!DOCTYPE[^>]*>|<\/([\w-]+)\s*>|<([\w-]+)((?:\s+[^\s=>/]+(?:\s*=\s*(?:"[^"]*"|'[^']*'|[^\s>]+))?)*)\s*(\/?)>|([^<]+)/gi;
  let m;
  while ((m = token.exec(html))) {
    const top = stack[stack.length - 1];
    if (m[1]) {
      stack.pop();
    } else if (m[2]) {
      const attrs = {};
      const attrRe = /([^\s=>/]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))?/g;
      let a;
      while ((a = attrRe.exec(m[3] || ""))) attrs[a[1]] = decode(a[2] ?? a[3] ?? a[4] ?? "");
      const el = new FakeElement(doc, m[2], attrs);
      if (el.tagName === "OPTION") el.selected = false;
      top.appendChild(el);
      if (!m[4] && !VOID.has(m[2].toLowerCase())) stack.push(el);
    } else if (m[5] !== undefined && m[5].trim() !== "") {
      top.appendChild(new FakeText(decode(m[5].trim())));
    }
  }
  doc.documentElement = root.children.find((c) => c.tagName === "HTML");
  doc.documentElement.parentNode = null;
  return doc;
}

// ---- manual clock ----------------------------------------------------------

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

// ---- storage and host ------------------------------------------------------

export class FakeStorage {
  constructor(init = {}) { this.map = new Map(Object.entries(init)); }
  getItem(k) { return this.map.has(k) ? this.map.get(k) : null; }
  setItem(k, v) { this.map.set(k, String(v)); }
  removeItem(k) { this.map.delete(k); }
  get length() { return this.map.size; }
  snapshot() { return Object.fromEntries(this.map); }
}

const DEFAULT_HOST = {
  get_config: () => ({ product: "zibrel-toolbar", version: "1.0.0" }),
  get_system_stats: () => ({ cpuUsage: 7.4, ramUsed: 48, ramTotal: 100, processes: 1 }),
  get_weather: () => ({ temp: "12", condition: "Sunny", city: "Paris", icon: "☀️" }),
  toggle_always_on_top: () => false,
  app_icon: ({ appName }) => "data:image/png;base64," + Buffer.from(appName).toString("base64"),
};

// Loads the page. `host` overrides command handlers: a handler returns the
// answer (or a promise of it) and throws a string to reject.
export async function loadPage(opts = {}) {
  const doc = parsePage(fs.readFileSync(path.join(SRC, "index.html"), "utf8"));
  const clock = new Clock();
  const storage = new FakeStorage(opts.store || {});
  const calls = [];
  const log = [];
  const host = { ...DEFAULT_HOST, ...(opts.host || {}) };
  const winCalls = [];
  const win = {
    pos: { x: 300, y: 150 },
    scale: 1.5,
    fail: false,
    ...(opts.window || {}),
  };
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
        answer
          .then((v) => { log.push("answer " + command); resolve(v); },
                (e) => { log.push("fail " + command); reject(e); });
      });
    },
    currentWindow: () => handle,
    ...(opts.platform === undefined ? {} : { platform: opts.platform }),
  };
  const consoleErrors = [];
  const sandbox = {
    document: doc,
    localStorage: storage,
    console: { ...console, error: (...a) => consoleErrors.push(a), warn: (...a) => consoleErrors.push(a) },
    setTimeout: (fn, ms) => clock.setTimeout(fn, ms),
    clearTimeout: (id) => clock.clear(id),
    setInterval: (fn, ms) => clock.setInterval(fn, ms),
    clearInterval: (id) => clock.clear(id),
    fetch: opts.fetch || (() => Promise.reject(new TypeError("offline"))),
    URL,
    Date: opts.Date || Date,
  };
  const windowListeners = {};
  sandbox.addEventListener = (type, fn) => (windowListeners[type] ||= []).push(fn);
  sandbox.removeEventListener = (type, fn) => {
    windowListeners[type] = (windowListeners[type] || []).filter((f) => f !== fn);
  };
  if (opts.bridge !== false) sandbox.hostBridge = bridge;
  if (opts.speech) sandbox[opts.speech.name] = opts.speech.ctor;
  sandbox.window = sandbox;
  const ctx = vm.createContext(sandbox);
  const i18n = opts.i18n || I18N_STUB;
  vm.runInContext(i18n, ctx, { filename: "i18n-stub.js" });
  let loadError = null;
  try {
    vm.runInContext(fs.readFileSync(path.join(SRC, "renderer.js"), "utf8"), ctx, { filename: "renderer.js" });
    vm.runInContext(fs.readFileSync(path.join(SRC, "results.js"), "utf8"), ctx, { filename: "results.js" });
    vm.runInContext(fs.readFileSync(path.join(SRC, "hotkey.js"), "utf8"), ctx, { filename: "hotkey.js" });
    vm.runInContext(fs.readFileSync(path.join(SRC, "suggest.js"), "utf8"), ctx, { filename: "suggest.js" });
  } catch (err) {
    loadError = err;
  }
  await flush();
  const $ = (id) => doc.getElementById(id);
  return {
    ctx, doc, clock, storage, calls, log, win, winCalls, consoleErrors, loadError, $,
    run: (code) => vm.runInContext(code, ctx),
    commands: () => calls.map((c) => c.command),
    flush,
    event: (type, init) => new FakeEvent(type, init),
    /** Fires an event at the page's window object (blur, focus, resize). */
    windowEvent(type, init) { for (const fn of windowListeners[type] || []) fn(new FakeEvent(type, init)); },
    key(el, key) { el.dispatchEvent(new FakeEvent("keydown", { key })); },
    change(el, value) {
      if (value !== undefined) { if (el.type === "checkbox") el.checked = value; else el.value = value; }
      el.dispatchEvent(new FakeEvent("change"));
    },
  };
}

// Stand-in catalogue: English for "en", French otherwise, keys echoed when unknown.
export const I18N_STUB = `
const DEFAULT_LANG = "fr";
const I18N_TEXTS = {
  fr: { "search.btn": "Rechercher / ouvrir", "engines.name": "Nom", "sh.name": "Nom du raccourci",
        "msg.engineInvalid": "L'URL doit contenir {q} et commencer par http(s)://.",
        "msg.engineAdded": "Moteur ajouté.", "msg.shortcutAdded": "Raccourci ajouté.",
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
        "weather.title": "Weather", "history.title": "Search history" },
};
function i18nUsePlatform() {}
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
