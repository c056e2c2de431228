// Helpers for the bar page tests: the program started with a stand-in browser and a local
// weather service, WebDriver element actions, real X pointer input, and a recording copy of
// the page that talks to the real host through the real bridge.
import { existsSync } from "node:fs";
import { join } from "node:path";
import { App, Display, makeHome, makeStandIns, makeStandInBrowser, waitFor } from "./harness.mjs";
import { startLoopbackServer } from "./loopback_server.mjs";

export const KEY = { Enter: "\uE007", Escape: "\uE00C", Tab: "\uE004" };

// ---- The world around the program ---------------------------------------------------------

/** In-page source of `image(src)`: a promise of "loaded" or "refused" for one image load, for the
 *  scripts the suites run in the page to probe its content policy. */
export const imageProbe = `const image = (src) => new Promise((resolve) => {
  const img = new Image();
  img.onload = () => resolve("loaded");
  img.onerror = () => resolve("refused");
  img.src = src;
});`;

/**
 * A started Display. The window manager now and then fails to come up on a busy machine; one
 * more try on a fresh display, with the failed one's output on the console for the record.
 */
export async function startDisplay(options) {
  for (let attempt = 1; ; attempt++) {
    const display = new Display(options);
    try {
      return await display.start();
    } catch (e) {
      const why = display.procs.map((p) => `${p.child.spawnargs.join(" ")}: exit ${p.child.exitCode} ${p.out.stderr.slice(0, 400)}`);
      await display.stop();
      if (attempt >= 2) throw e;
      console.error(`display start failed (${e.message}); trying again\n${why.join("\n")}`);
    }
  }
}

/**
 * Registers a stand-in browser as the default handler of http and https in a temporary
 * home: every address the program hands to the desktop lands, one a line, in its log.
 */
export function registerBrowser(homeInfo) {
  const browser = makeStandInBrowser(homeInfo);
  return {
    ...browser,
    /** Waits for the `count`-th address (1-based) to arrive and answers it. */
    async nth(count, timeoutMs = 8000) {
      return waitFor(() => browser.urls()[count - 1], { what: `address #${count} at the stand-in browser`, timeoutMs });
    },
  };
}

/** A weather service in the form the host reads ("j1"), built from a few fields; temp null leaves it out. */
export function j1({ temp = "12", code = "116", desc = "Partly cloudy", area = "Paris" } = {}) {
  const current = { weatherCode: code, weatherDesc: [{ value: desc }] };
  if (temp !== null) current.temp_C = temp;
  return { current_condition: [current], nearest_area: [{ areaName: [{ value: area }] }] };
}

/**
 * A local weather service on 127.0.0.1. `respond(city)` answers {status, body, delayMs}; every
 * request is recorded with its decoded city.
 */
export async function startWeatherServer(respond = () => ({ status: 200, body: j1() })) {
  const state = { respond };
  const record = (url, req) => ({ path: req.url, city: decodeURIComponent(url.pathname.slice(1)), at: Date.now() });
  const server = await startLoopbackServer(record, ({ city }) => state.respond(city));
  return {
    base: server.base,
    requests: server.requests,
    set respond(fn) {
      state.respond = fn;
    },
    close: server.close,
  };
}

/**
 * Starts the real program with a temporary home, a stand-in browser, stand-in programs first
 * on PATH and the weather service pointed at `weatherBase`; waits until the bar page has run
 * its whole start-up sequence.
 */
/** Stand-ins that give each fixed launcher button a program: file manager, calculator, text
 *  editor, system monitor, and PowerShell's shell (the terminal is the system's own). */
export const FIXED_BUTTON_PROGRAMS = ["nautilus", "gnome-calculator", "gnome-text-editor", "gnome-system-monitor", "pwsh"];

export async function startBar(display, { home, weatherBase, standIns = [], storage, env = {}, args = [] } = {}) {
  const homeInfo = home || makeHome();
  const browser = registerBrowser(homeInfo);
  // A desktop with a program for each fixed launcher button, whatever this machine has, so that
  // all six are offered (a button whose program is missing is not shown).
  const programs = makeStandIns(homeInfo.home, [...new Set([...FIXED_BUTTON_PROGRAMS, ...standIns])]);
  const app = new App(display, {
    home: homeInfo,
    args,
    env: {
      PATH: `${programs.dir}:${process.env.PATH}`,
      ...(weatherBase ? { ZB_WEATHER_BASE: weatherBase } : {}),
      ...env,
    },
  });
  await app.start();
  await app.use("index.html");
  await barReady(app);
  await barWindow(app);
  if (storage) await reloadWith(app, storage);
  return { app, browser, programs, homeInfo };
}

/**
 * The start-up sequence has run to its end once the load widget shows its first answer:
 * that refresh is sent after "get_config", "set_ui_mode" and "set_autostart".
 */
export async function barReady(app, timeoutMs = 15000) {
  await waitFor(
    () =>
      app.exec(`return document.readyState === "complete" && document.getElementById("cpu-stats").textContent !== "—"`),
    { what: "the bar page's start-up sequence", timeoutMs },
  );
}

/** Replaces the local settings store (null removes a key) and reloads the page. */
export async function reloadWith(app, storage = {}, { clear = false } = {}) {
  await app.exec(
    `if (arguments[1]) localStorage.clear();
     for (const [k, v] of Object.entries(arguments[0])) v === null ? localStorage.removeItem(k) : localStorage.setItem(k, v);
     setTimeout(() => location.reload(), 0);`,
    [storage, clear],
  );
  // Let the old document go before polling the new one.
  await waitFor(() => app.exec(`return document.getElementById("cpu-stats").textContent === "—"`).catch(() => true), {
    what: "the reload",
    timeoutMs: 5000,
    intervalMs: 10,
  }).catch(() => {});
  await barReady(app);
}

export async function barWindow(app) {
  return waitFor(
    async () => {
      const w = await app.window("main");
      return w && w.mapped ? w : null;
    },
    { what: "the bar window mapped" },
  );
}

/** Waits for the bar window to take the given geometry (any of x, y, width, height). */
export async function windowBecomes(app, want, what = JSON.stringify(want)) {
  return waitFor(
    async () => {
      const w = await app.window("main");
      if (!w || !w.mapped) return null;
      for (const [k, v] of Object.entries(want)) if (w[k] !== v) return null;
      // The page is laid out at the new size a little later, in the web process; a click or a
      // layout check before then would see the old viewport.
      const [vw, vh] = await app.exec(`return [innerWidth * devicePixelRatio, innerHeight * devicePixelRatio]`);
      if (Math.round(vw) !== w.width || Math.round(vh) !== w.height) return null;
      return w;
    },
    { what: `the window and its page at ${what}`, timeoutMs: 8000 },
  );
}

/** Opens the settings panel with its button and waits for the panel's width. */
export async function openSettings(app) {
  await click(app, "#settings-btn");
  await windowBecomes(app, { width: 720 }, "the settings panel").catch(async (err) => {
    const page = await app.exec(`return JSON.stringify({ modal: !document.getElementById("settings-modal").classList.contains("hidden"),
      barHidden: document.querySelector(".bar").classList.contains("hidden-by-modal"), vw: innerWidth, vh: innerHeight,
      panel: !document.getElementById("search-history").classList.contains("hidden") })`).catch((e) => e.message);
    // With --verbose, the program's last words say which of the page's calls it answered.
    const log = (app.proc?.out?.stderr || "").trim().split("\n").slice(-8).join(" | ");
    throw new Error(`${err.message}; window ${JSON.stringify(await app.window("main"))}, page ${page}; program: ${log}`);
  });
}

/** Closes the settings panel with its close button and waits for the bar's height. */
export async function closeSettings(app) {
  await click(app, "#modal-close");
  await windowBecomes(app, { height: 64 }, "the bar");
}

// ---- WebDriver actions in the current page ---------------------------------------------------

export async function element(app, css) {
  const ref = await app.wd("POST", "/element", { using: "css selector", value: css });
  return Object.values(ref)[0];
}

/**
 * A WebDriver click at the element's centre. The element is first scrolled to the middle of its
 * scrolling box, as a user would scroll to it: WebDriver's own scrolling leaves an element that
 * already shows a sliver at the bottom of the settings panel's body where it is, its centre
 * under the panel's footer.
 */
export async function click(app, css) {
  const ref = await element(app, css);
  await app.exec(`arguments[0].scrollIntoView({ block: "center", inline: "nearest" })`, [{ "element-6066-11e4-a52e-4f735466cecf": ref }]);
  await app.wd("POST", `/element/${ref}/click`, {});
}

/** Types into an element as a user would (focus, then key events). */
export async function type(app, css, text) {
  await app.wd("POST", `/element/${await element(app, css)}/value`, { text });
}

export async function clearField(app, css) {
  await app.wd("POST", `/element/${await element(app, css)}/clear`, {});
}

/** Presses keys on whatever has the focus. */
export async function keys(app, ...pressed) {
  const actions = [];
  for (const k of pressed) actions.push({ type: "keyDown", value: k }, { type: "keyUp", value: k });
  await app.wd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
  await app.wd("DELETE", "/actions", undefined, false);
}

/** Text, class and visibility of elements, by id. */
export async function look(app, ids) {
  return app.exec(
    `const out = {};
     for (const id of arguments[0]) {
       const e = document.getElementById(id);
       out[id] = e ? { text: e.textContent, cls: e.className, title: e.title, shown: e.getClientRects().length > 0 } : null;
     }
     return out;`,
    [ids],
  );
}

export async function store(app) {
  return app.exec(`const o = {}; for (let i = 0; i < localStorage.length; i++) { const k = localStorage.key(i); o[k] = localStorage.getItem(k); } return o;`);
}

// ---- Real pointer input under X ------------------------------------------------------------

/** Moves the real pointer to page coordinates of the bar window and clicks `button`. */
export async function xClick(app, x, y, button = 1) {
  const w = await app.window("main");
  const [toX, toY] = [w.x + Math.round(x), w.y + Math.round(y)];
  // xdotool's --sync waits for the pointer to leave where it was, 15 s when it is already there.
  const here = /X=(-?\d+)\s+Y=(-?\d+)/.exec(await app.display.x("xdotool", ["getmouselocation", "--shell"]));
  if (!here || Number(here[1]) !== toX || Number(here[2]) !== toY) {
    await app.display.x("xdotool", ["mousemove", "--sync", String(toX), String(toY)]);
  }
  await app.display.x("xdotool", ["click", String(button)]);
}

// ---- A recording copy of the page ----------------------------------------------------------

/**
 * Loads the page served by the host into a hidden frame of the bar page, with a bridge that
 * hands every call to the real bridge and records it (command, arguments, when sent, when and
 * how it settled). `stub`, the source of a function (command, args) → undefined or a promise,
 * may answer chosen commands instead of the host. The frame runs the whole start-up sequence
 * of the page; `shadowLog` reads the record and `inShadow` runs code in the frame's scope.
 */
export async function openShadow(app, { stub = null, storage = null } = {}) {
  // The stub is written into the script that WebDriver runs: the page's policy allows no eval.
  return app.execAsync(
    `(async () => {
      if (window.__zbShadow) window.__zbShadow.frame.remove();
      if (arguments[0]) for (const [k, v] of Object.entries(arguments[0])) v === null ? localStorage.removeItem(k) : localStorage.setItem(k, v);
      const html = await (await fetch("index.html")).text();
      const log = [];
      const t0 = performance.now();
      const stub = ${stub ? `(${stub})` : "() => undefined"};
      const bridge = {
        invoke(command, args) {
          const entry = { command, args: args === undefined ? null : JSON.parse(JSON.stringify(args)), sent: performance.now() - t0 };
          log.push(entry);
          const stubbed = stub(command, args);
          const answer = stubbed !== undefined ? Promise.resolve(stubbed) : parent.hostBridge.invoke(command, args);
          return answer.then(
            (value) => { entry.settled = performance.now() - t0; entry.ok = true; entry.value = value; return value; },
            (error) => { entry.settled = performance.now() - t0; entry.ok = false; entry.error = String(error); throw error; });
        },
        currentWindow: () => parent.hostBridge.currentWindow(),
      };
      const frame = document.createElement("iframe");
      frame.style.cssText = "position:fixed;left:0;top:0;width:1860px;height:64px;visibility:hidden;pointer-events:none;border:0";
      document.body.appendChild(frame);
      window.__zbShadow = { frame, log, bridge };
      const doc = frame.contentDocument;
      doc.open();
      // Set on the frame's window between open and write (no inline script: the policy refuses it).
      frame.contentWindow.hostBridge = bridge;
      doc.write(html.replace("<head>", '<head><base href="' + location.href + '">'));
      doc.close();
      done(true);
    })().catch((e) => done("shadow: " + e));`,
    [storage],
  );
}

export async function shadowLog(app) {
  return app.exec(
    `return window.__zbShadow.log.map((e) => ({ ...e, value: e.command === "app_icon" && typeof e.value === "string" ? e.value.slice(0, 22) : e.value }))`,
  );
}

/** Runs a function body in the frame's global scope (its page globals are visible there):
 *  WebDriver runs it in the frame, since the page's policy allows no eval. */
export async function inShadow(app, body, args = []) {
  const frame = await app.exec(`return window.__zbShadow.frame`);
  await app.wd("POST", "/frame", { id: frame });
  try {
    return await app.exec(body, args);
  } finally {
    await app.wd("POST", "/frame/parent", {});
  }
}

export async function closeShadow(app) {
  await app.exec(`if (window.__zbShadow) { window.__zbShadow.frame.remove(); window.__zbShadow = null; }`);
}

// ---- Colours and screenshots ---------------------------------------------------------------

/** A computed colour ("rgb(…)", "rgba(…)" or "color(srgb r g b / a)") as {rgb: [0..255], a}. */
export function parseColor(text) {
  let m = /^rgba?\(([\d.]+),\s*([\d.]+),\s*([\d.]+)(?:,\s*([\d.]+))?\)$/.exec(text);
  if (m) return { rgb: [m[1], m[2], m[3]].map(Number), a: m[4] === undefined ? 1 : Number(m[4]) };
  m = /^color\(srgb ([\d.]+) ([\d.]+) ([\d.]+)(?: \/ ([\d.]+))?\)$/.exec(text);
  if (m) return { rgb: [m[1], m[2], m[3]].map((v) => Math.round(Number(v) * 255)), a: m[4] === undefined ? 1 : Number(m[4]) };
  throw new Error(`unknown colour form: ${text}`);
}

/** One pixel of a screenshot as [r, g, b]. */
export async function pixel(display, file, x, y) {
  const out = await display.x("convert", [file, "-crop", `1x1+${x}+${y}`, "-depth", "8", "txt:-"]);
  const m = /\((\d+),(\d+),(\d+)/.exec(out.split("\n")[1] || "");
  if (!m) throw new Error(`no pixel at ${x},${y}: ${out}`);
  return [Number(m[1]), Number(m[2]), Number(m[3])];
}

/**
 * Takes screenshots until the pixel at (x, y) is within `tolerance` of `want` in every channel,
 * and returns the last file: a software-rendered page can take a while to show a change under load.
 */
export async function screenshotShowing(display, name, [x, y], want, tolerance = 0) {
  let file;
  let got;
  try {
    await waitFor(
      async () => {
        file = await display.screenshot(name);
        got = await pixel(display, file, x, y);
        return got.every((c, i) => Math.abs(c - want[i]) <= tolerance);
      },
      { what: `pixel ${x},${y} at ${want}`, timeoutMs: 8000 },
    );
  } catch {
    throw new Error(`pixel ${x},${y} is ${got}, not ${want} (±${tolerance}), in ${name}`);
  }
  return file;
}

/** Whether the tools for a composited desktop are installed (xcompmgr, hsetroot). */
export function compositorTools() {
  const path = (process.env.PATH || "").split(":");
  return ["xcompmgr", "hsetroot"].every((tool) => path.some((d) => existsSync(join(d, tool))));
}
