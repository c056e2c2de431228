// The global shortcut in the real program, with real X key events sent by xdotool while
// another client's window has the keyboard: the bar comes forward with the cursor in its search
// box, a second press gives the keyboard back; a combination another client holds is reported
// in the settings panel, and the program's own combination keeps working.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { App, waitFor, sleep, programPath, artifactsDir } from "./lib/harness.mjs";
import { startDisplay, barReady, barWindow, reloadWith, click, type, openSettings, store, look } from "./lib/page_helpers.mjs";
import { cleanUp } from "./lib/window_helpers.mjs";

const HOLD_GRAB = join(dirname(programPath), "zb-hold-key-grab");
const PORTAL = join(dirname(fileURLToPath(import.meta.url)), "lib", "portal_shortcuts.py");
const CTRL = "\uE009";
const ALT = "\uE00A";

/** The X window the window manager names as active, as a number. */
async function activeWindow(display) {
  const out = await display.x("xprop", ["-root", "_NET_ACTIVE_WINDOW"]);
  const m = out.match(/window id # (0x[0-9a-f]+)/i);
  return m ? Number(m[1]) : 0;
}

async function activeBecomes(display, id, what) {
  return waitFor(async () => ((await activeWindow(display)) === Number(id) ? true : null), { what, timeoutMs: 8000 });
}

/** Where the page's keyboard is: whether the document has it, the focused element, its selection. */
const focusState = (app) =>
  app.exec(`const e = document.activeElement;
    return { page: document.hasFocus(), id: e && e.id, start: e && e.selectionStart, end: e && e.selectionEnd, value: e && e.value };`);

/** The page as WebKit draws it: the bar's window is translucent, so without a compositing
 *  manager a capture of the screen would not show it. */
async function pageShot(app, name) {
  mkdirSync(artifactsDir, { recursive: true });
  writeFileSync(join(artifactsDir, name), Buffer.from(await app.wd("GET", "/screenshot"), "base64"));
}

/** A plain X client window that takes the keyboard when activated. */
async function otherWindow(display) {
  const child = spawn("xmessage", ["-name", "zbother", "-geometry", "400x200+200+400", "another window"], {
    env: { ...process.env, ...display.env },
    stdio: "ignore",
  });
  const id = await waitFor(
    async () => (await display.x("xdotool", ["search", "--onlyvisible", "--classname", "zbother"]).catch(() => "")).split("\n")[0].trim() || null,
    { what: "the other window", timeoutMs: 10000 },
  );
  return { child, id: Number(id) };
}

async function activate(display, id) {
  await display.x("xdotool", ["windowactivate", "--sync", String(id)]).catch(() => {});
  await activeBecomes(display, id, "the other window active");
}

/** A chord typed into the page through WebDriver (not through the X server's grabs). */
async function chord(app, ...pressed) {
  const actions = [];
  for (const k of pressed) actions.push({ type: "keyDown", value: k });
  for (const k of [...pressed].reverse()) actions.push({ type: "keyUp", value: k });
  await app.wd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
  await app.wd("DELETE", "/actions", undefined, false);
}

/** Another X client holding a passive grab of a combination, until it is ended. */
async function holdGrab(display, keysym, ...mods) {
  const child = spawn(HOLD_GRAB, [keysym, ...mods], { env: { ...process.env, ...display.env }, stdio: ["pipe", "pipe", "pipe"] });
  let out = "";
  child.stdout.on("data", (d) => (out += d));
  child.stderr.on("data", (d) => (out += d));
  await waitFor(() => (out.includes("held") ? true : child.exitCode !== null ? "exited" : null), { what: "the other client's grab", timeoutMs: 10000 });
  assert.match(out, /held/, "the helper holds its grab");
  return { child, stop: () => child.stdin.end() };
}

describe("the global shortcut", () => {
  let display, app, other, bar;
  before(async () => {
    assert.ok(existsSync(HOLD_GRAB), `the grab helper is built next to the program (${HOLD_GRAB})`);
    display = await startDisplay();
    app = new App(display);
    await app.start();
    await app.use("index.html");
    await barReady(app);
    bar = await barWindow(app);
    other = await otherWindow(display);
  });
  after(async () => {
    other?.child.kill();
    await cleanUp({ display, app });
  });

  test("from another window: the hidden bar is shown and active with the cursor in the search box, text selected; again, the keyboard goes back", async () => {
    await type(app, "#search-input", "earlier words");
    await app.invoke("minimize_window", {});
    await waitFor(async () => ((await app.window("main"))?.mapped === false ? true : null), { what: "the bar hidden" });
    await activate(display, other.id);

    await display.x("xdotool", ["key", "--clearmodifiers", "ctrl+alt+z"]);
    await waitFor(async () => ((await app.window("main"))?.mapped ? true : null), { what: "the bar shown again" });
    await activeBecomes(display, bar.id, "the bar active");
    const focused = await waitFor(async () => {
      const f = await focusState(app);
      return f.page && f.id === "search-input" ? f : null;
    }, { what: "the search box holding the cursor" });
    assert.deepEqual([focused.start, focused.end, focused.value], [0, 13, "earlier words"], "the box's text is selected");
    await pageShot(app, "global_shortcut_focused.png");

    // Typing now goes to the box, replacing the selection: the keyboard really is the bar's.
    await display.x("xdotool", ["type", "--delay", "40", "new"]);
    await waitFor(async () => ((await focusState(app)).value === "new" ? true : null), { what: "typed text in the box" });

    await display.x("xdotool", ["key", "--clearmodifiers", "ctrl+alt+z"]);
    await activeBecomes(display, other.id, "the other window active again");
    assert.equal((await app.window("main")).mapped, true, "the bar stays on screen");
  });

  test("pressed while the bar is active but the box does not have the keyboard, it takes it rather than leaving", async () => {
    await activate(display, other.id);
    await display.x("xdotool", ["key", "--clearmodifiers", "ctrl+alt+z"]);
    await activeBecomes(display, bar.id, "the bar active");
    await app.exec(`document.getElementById("settings-btn").focus()`);
    await display.x("xdotool", ["key", "--clearmodifiers", "ctrl+alt+z"]);
    await waitFor(async () => ((await focusState(app)).id === "search-input" ? true : null), { what: "the box focused" });
    assert.equal(await activeWindow(display), Number(bar.id));
  });

  test("copy, paste and a bare function key are refused as invalid, and no grab of them is made", async () => {
    for (const [text, keysym, mods] of [["Ctrl+C", "c", ["ctrl"]], ["ctrl+v", "v", ["ctrl"]], ["F5", "F5", []]]) {
      const answer = await app.invoke("set_global_shortcut", { accelerator: text });
      assert.equal(answer.ok, true);
      assert.equal(answer.value.state, "invalid", text);
      assert.equal(answer.value.reason, "combinaison utilisée par les autres programmes", text);
      // Another client can still take the combination: the program holds no grab of it.
      const held = await holdGrab(display, keysym, ...mods);
      held.stop();
    }
  });

  test("a combination another client holds is reported in the panel, at start and when recorded; the own combination keeps working", async () => {
    const held = await holdGrab(display, "k", "ctrl", "alt");
    try {
      // Recorded in the panel: refused, the current combination stays.
      await app.exec(`document.getElementById("search-input").blur()`);
      await openSettings(app);
      await click(app, "#hotkey-record");
      await chord(app, CTRL, ALT, "k");
      const row = await waitFor(async () => {
        const l = await look(app, ["hotkey-status", "hotkey-current"]);
        return l["hotkey-status"].shown ? l : null;
      }, { what: "the panel's status line" });
      assert.equal(row["hotkey-status"].text, "Cette combinaison est déjà prise par un autre programme.");
      assert.equal(row["hotkey-current"].text, "Ctrl+Alt+Z");
      assert.equal((await store(app))["zb-global-shortcut"], undefined, "the refused combination is not stored");
      await pageShot(app, "global_shortcut_taken.png");
      await click(app, "#modal-close");
      await waitFor(async () => ((await app.window("main"))?.height === 64 ? true : null), { what: "the bar back" });

      // Nothing else broke: the program's combination still brings the bar forward.
      await activate(display, other.id);
      await display.x("xdotool", ["key", "--clearmodifiers", "ctrl+alt+z"]);
      await activeBecomes(display, bar.id, "the bar active by its own combination");

      // Stored from an earlier session and taken now: said at start, and the stored text kept.
      await reloadWith(app, { "zb-global-shortcut": "Ctrl+Alt+K", "zb-lang": "en" });
      const status = await waitFor(async () => {
        const l = await look(app, ["hotkey-status"]);
        return l["hotkey-status"].text ? l["hotkey-status"].text : null;
      }, { what: "the state at start" });
      assert.equal(status, "This combination is already taken by another program.");
      assert.equal((await store(app))["zb-global-shortcut"], "Ctrl+Alt+K");
    } finally {
      held.stop();
    }
  });

  test("a free combination recorded in the panel replaces the old one at once", async () => {
    await reloadWith(app, { "zb-global-shortcut": null, "zb-lang": null });
    await openSettings(app);
    await click(app, "#hotkey-record");
    await chord(app, CTRL, ALT, "j");
    await waitFor(async () => ((await store(app))["zb-global-shortcut"] === "Ctrl+Alt+J" ? true : null), { what: "the new combination stored" });
    await click(app, "#modal-close");
    await waitFor(async () => ((await app.window("main"))?.height === 64 ? true : null), { what: "the bar back" });
    // The old combination is let go: another client may take it now.
    const held = await holdGrab(display, "z", "ctrl", "alt");
    held.stop();
    await activate(display, other.id);
    await display.x("xdotool", ["key", "--clearmodifiers", "ctrl+alt+j"]);
    await activeBecomes(display, bar.id, "the bar active by the new combination");
  });
});

describe("the global shortcut in a Wayland session", () => {
  let display, app;
  before(async () => {
    display = await startDisplay();
    // A Wayland session as the program sees it; it still draws through the X server here, as
    // it does through XWayland there, where an X grab only sees keys meant for its own windows.
    app = new App(display, { env: { WAYLAND_DISPLAY: "wayland-zb-absent", XDG_SESSION_TYPE: "wayland" } });
    await app.start();
    await app.use("index.html");
    await barReady(app);
    await barWindow(app);
  });
  after(async () => {
    await cleanUp({ display, app });
  });

  test("without the desktop portal's global shortcuts the panel says the shortcut is unavailable, and no key is grabbed", async () => {
    await openSettings(app);
    const row = await waitFor(async () => {
      const l = await look(app, ["hotkey-status", "hotkey-current"]);
      return l["hotkey-status"].shown ? l : null;
    }, { what: "the panel's status line" });
    assert.equal(row["hotkey-status"].text, "Les raccourcis globaux ne sont pas disponibles dans cette session.");
    assert.equal(row["hotkey-current"].text, "Ctrl+Alt+Z");
    // The combination stays free for others.
    const held = await holdGrab(display, "z", "ctrl", "alt");
    held.stop();
  });
});

/** The stand-in portal: its JSON lines as they come, a way to press a bound shortcut as the
 *  portal and as another program of the session, and to hold its answers. */
async function startPortal(display) {
  const child = spawn("/usr/bin/python3", [PORTAL], { env: { ...process.env, ...display.env }, stdio: ["pipe", "pipe", "pipe"] });
  const lines = [];
  let buf = "";
  let err = "";
  child.stdout.on("data", (d) => {
    buf += d;
    for (let i; (i = buf.indexOf("\n")) >= 0; buf = buf.slice(i + 1)) lines.push(JSON.parse(buf.slice(0, i)));
  });
  child.stderr.on("data", (d) => (err += d));
  await waitFor(() => (lines.some((l) => l.ready) ? true : child.exitCode !== null ? "exited" : null), { what: "the stand-in portal", timeoutMs: 10000 });
  assert.ok(lines.some((l) => l.ready), `the stand-in portal runs: ${err}`);
  const said = (key) => waitFor(() => lines.find((l) => l[key] !== undefined) || null, { what: `the portal's "${key}"` });
  return {
    child,
    lines,
    press: (id) => child.stdin.write(`activate ${id}\n`),
    /** Tells the portal `line` and waits for the line it prints when done. */
    tell: (line, key) => {
      child.stdin.write(`${line}\n`);
      return said(key);
    },
    stop: () => child.stdin.end(),
  };
}

const hideBar = async (app) => {
  await app.invoke("minimize_window", {});
  await waitFor(async () => ((await app.window("main"))?.mapped === false ? true : null), { what: "the bar hidden" });
};

describe("the global shortcut in a Wayland session with the desktop portal", () => {
  let display, app, portal;
  before(async () => {
    display = await startDisplay();
    portal = await startPortal(display);
    app = new App(display, { env: { WAYLAND_DISPLAY: "wayland-zb-absent", XDG_SESSION_TYPE: "wayland" } });
    await app.start();
    await app.use("index.html");
    await barReady(app);
    await barWindow(app);
  });
  after(async () => {
    portal?.stop();
    await cleanUp({ display, app });
  });

  test("the combination goes to the portal as the preferred trigger, a new one is bound on the same session, and a press brings the bar forward with the cursor in the search box", async () => {
    const first = await waitFor(() => portal.lines.find((l) => l.bound) || null, { what: "the shortcut bound at the portal" });
    assert.deepEqual(first.bound, { "show-bar": "CTRL+ALT+z" });
    assert.equal((await look(app, ["hotkey-status"]))["hotkey-status"].text, "");

    await openSettings(app);
    await click(app, "#hotkey-record");
    await chord(app, CTRL, ALT, "j");
    const second = await waitFor(() => portal.lines.filter((l) => l.bound)[1] || null, { what: "the new combination at the portal" });
    assert.deepEqual(second.bound, { "show-bar": "CTRL+ALT+j" });
    assert.equal(second.session, first.session, "the second binding goes to the first session");
    assert.deepEqual(portal.lines.filter((l) => l.created).map((l) => l.created), [first.session], "one session made");
    assert.ok(!portal.lines.some((l) => l.closed), "no session closed");
    assert.equal((await store(app))["zb-global-shortcut"], "Ctrl+Alt+J");
    await click(app, "#modal-close");
    await waitFor(async () => ((await app.window("main"))?.height === 64 ? true : null), { what: "the bar back" });

    await hideBar(app);
    portal.press("show-bar");
    await waitFor(async () => ((await app.window("main"))?.mapped ? true : null), { what: "the bar shown by the portal's press" });
    await waitFor(async () => ((await focusState(app)).id === "search-input" ? true : null), { what: "the search box holding the cursor" });
  });

  test("the request and session paths end in tokens no other program can guess: long, random, each new", async () => {
    const paths = [...portal.lines.filter((l) => l.created).flatMap((l) => [l.created, l.request]), ...portal.lines.filter((l) => l.bound).map((l) => l.request)];
    assert.ok(paths.length >= 3, JSON.stringify(portal.lines));
    const tokens = paths.map((p) => p.split("/").pop());
    for (const t of tokens) assert.match(t, /[0-9a-f]{32}$/, `a 128-bit token: ${t}`);
    assert.equal(new Set(tokens).size, tokens.length, `no token used twice: ${tokens}`);
  });

  test("an Activated signal from another program of the session, for the very session, is not taken for a press", async () => {
    await hideBar(app);
    await portal.tell("spoof show-bar", "spoofed");
    await sleep(1000);
    assert.equal((await app.window("main")).mapped, false, "the bar stays hidden");
    // The portal's own press still counts.
    portal.press("show-bar");
    await waitFor(async () => ((await app.window("main"))?.mapped ? true : null), { what: "the bar shown by the portal's press" });
  });
});

describe("the global shortcut with a desktop portal slow to answer", () => {
  let display, app, portal;
  before(async () => {
    display = await startDisplay();
    portal = await startPortal(display);
    await portal.tell("hold", "holding");
    app = new App(display, { env: { WAYLAND_DISPLAY: "wayland-zb-absent", XDG_SESSION_TYPE: "wayland" } });
    await app.start();
    await app.use("index.html");
  });
  after(async () => {
    portal?.stop();
    await cleanUp({ display, app });
  });

  test("while the desktop holds its answer to a binding (as when it asks the user) the program keeps answering the page; the answer, when it comes, is taken, and the last combination asked for meanwhile follows it", async () => {
    // The bar's start-up asks for its combination: the portal holds its answer.
    const first = await waitFor(() => portal.lines.find((l) => l.bound) || null, { what: "the start-up combination at the portal" });
    assert.deepEqual(first.bound, { "show-bar": "CTRL+ALT+z" });
    await waitFor(() => portal.lines.find((l) => l.held === "BindShortcuts") || null, { what: "its answer held" });
    await barReady(app);
    const asked = ["Ctrl+Alt+K", "Ctrl+Alt+J"];
    for (const accelerator of asked) {
      const answer = await app.invoke("set_global_shortcut", { accelerator });
      assert.deepEqual(answer, { ok: true, value: { state: "bound", accelerator } });
    }
    assert.ok(!portal.lines.some((l) => l.released), "answered while the portal still held its answer");
    assert.equal(portal.lines.filter((l) => l.bound).length, 1, "nothing more asked of the portal while it holds an answer");

    await portal.tell("release", "released");
    const next = await waitFor(() => portal.lines.filter((l) => l.bound)[1] || null, { what: "the next combination bound once the portal answered" });
    assert.deepEqual(next.bound, { "show-bar": "CTRL+ALT+j" }, "the last one asked for; the one between is dropped");
    assert.equal(next.session, first.session);
    await sleep(500);
    assert.equal(portal.lines.filter((l) => l.bound).length, 2);
    assert.equal(portal.lines.filter((l) => l.created).length, 1);

    await hideBar(app);
    portal.press("show-bar");
    await waitFor(async () => ((await app.window("main"))?.mapped ? true : null), { what: "the bar shown by the portal's press" });
  });
});
