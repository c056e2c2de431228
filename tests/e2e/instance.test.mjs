// One running bar per session: later starts of the real program, run as a terminal would run
// them (no launcher token), hand their request to the running bar over the session bus and
// end with 0. Another client of the bus asking without a token gets the bar shown, never the
// keyboard; a request the bar does not know changes nothing.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFile } from "node:child_process";
import { promisify } from "node:util";
import { App, waitFor, programPath } from "./lib/harness.mjs";
import { startDisplay, barReady, barWindow, type, openSettings, click, look, store } from "./lib/page_helpers.mjs";
import { cleanUp } from "./lib/window_helpers.mjs";

const execFileP = promisify(execFile);

async function activeWindow(display) {
  const out = await display.x("xprop", ["-root", "_NET_ACTIVE_WINDOW"]);
  const m = out.match(/window id # (0x[0-9a-f]+)/i);
  return m ? Number(m[1]) : 0;
}

const activeBecomes = (display, id, what) =>
  waitFor(async () => ((await activeWindow(display)) === Number(id) ? true : null), { what, timeoutMs: 8000 });

const focusState = (app) =>
  app.exec(`const e = document.activeElement;
    return { page: document.hasFocus(), id: e && e.id, start: e && e.selectionStart, end: e && e.selectionEnd, value: e && e.value };`);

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

/** The program started again as from a terminal: same session, no launcher token. */
async function startAgain(app, ...args) {
  const env = { ...app.env };
  delete env.DESKTOP_STARTUP_ID;
  delete env.XDG_ACTIVATION_TOKEN;
  delete env.WEBKIT_INSPECTOR_SERVER;
  return new Promise((resolve) => {
    execFile(programPath, args, { env, cwd: app.home, timeout: 30000 }, (error, stdout, stderr) =>
      resolve({ code: error ? (error.code ?? error.signal) : 0, stdout, stderr }),
    );
  });
}

/** Every X window of the program's name on the display, whichever process made it. */
async function barWindowsOnDisplay(display) {
  const out = await display.x("xdotool", ["search", "--all", "--onlyvisible", "--name", "Zibrel Toolbar"]).catch(() => "");
  const bars = [];
  for (const id of out.split("\n").filter(Boolean)) {
    const role = await display.x("xprop", ["-id", id, "WM_WINDOW_ROLE"]).catch(() => "");
    if (role.includes('"main"')) bars.push(id);
  }
  return bars;
}

/** A call on the bar's bus object from another client, as any program of the session could. */
async function busRequest(app, request, token = "") {
  try {
    await execFileP("gdbus", ["call", "--session", "--dest", "com.zibrel.toolbar", "--object-path", "/com/zibrel/toolbar",
      "--method", "com.zibrel.toolbar.Bar.Request", request, token], { env: app.env });
    return { ok: true };
  } catch (e) {
    return { ok: false, error: String(e.stderr || e.message) };
  }
}

describe("one running bar", () => {
  let display, app, other, bar;
  before(async () => {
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

  test("a second start shows the hidden bar with the keyboard in its box, ends with 0, and leaves one bar", async () => {
    await type(app, "#search-input", "kept words");
    await app.invoke("minimize_window", {});
    await waitFor(async () => ((await app.window("main"))?.mapped === false ? true : null), { what: "the bar hidden" });
    await activate(display, other.id);

    const second = await startAgain(app);
    assert.equal(second.code, 0, `the second start ends with 0 (${second.stderr})`);
    await waitFor(async () => ((await app.window("main"))?.mapped ? true : null), { what: "the bar shown again" });
    await activeBecomes(display, bar.id, "the bar active");
    const focused = await waitFor(async () => {
      const f = await focusState(app);
      return f.page && f.id === "search-input" ? f : null;
    }, { what: "the search box holding the cursor" });
    assert.deepEqual([focused.start, focused.end, focused.value], [0, 10, "kept words"], "the box's text is selected");
    assert.deepEqual(await barWindowsOnDisplay(display), [bar.id], "one bar window on the display, the first one's");
    assert.ok(app.alive(), "the running bar goes on");
  });

  test("--toggle from a terminal shows and focuses the bar, and again gives the keyboard back", async () => {
    await activate(display, other.id);
    const first = await startAgain(app, "--toggle");
    assert.equal(first.code, 0, first.stderr);
    await activeBecomes(display, bar.id, "the bar active after --toggle");
    await waitFor(async () => ((await focusState(app)).id === "search-input" ? true : null), { what: "the box focused" });

    const second = await startAgain(app, "--toggle");
    assert.equal(second.code, 0, second.stderr);
    await activeBecomes(display, other.id, "the keyboard back in the other window");
    assert.equal((await app.window("main")).mapped, true, "the bar stays on screen");
  });

  test("--hide hides the bar and --show brings it back", async () => {
    const hidden = await startAgain(app, "--hide");
    assert.equal(hidden.code, 0, hidden.stderr);
    await waitFor(async () => ((await app.window("main"))?.mapped === false ? true : null), { what: "the bar hidden by --hide" });

    await activate(display, other.id);
    const shown = await startAgain(app, "--show");
    assert.equal(shown.code, 0, shown.stderr);
    await waitFor(async () => ((await app.window("main"))?.mapped ? true : null), { what: "the bar shown by --show" });
    await activeBecomes(display, bar.id, "the bar active after --show");
  });

  test("another bus client without a token gets the bar shown but not the keyboard; an unknown request changes nothing", async () => {
    await app.invoke("minimize_window", {});
    await waitFor(async () => ((await app.window("main"))?.mapped === false ? true : null), { what: "the bar hidden" });
    await activate(display, other.id);

    const unknown = await busRequest(app, "quit");
    assert.equal(unknown.ok, false, "an unknown request is refused");
    assert.match(unknown.error, /InvalidArgs/);
    const bad = await busRequest(app, "show", "bad token\u0001");
    assert.equal(bad.ok, false, "a malformed token is refused");
    assert.equal((await app.window("main")).mapped, false, "refused requests leave the bar hidden");

    const shown = await busRequest(app, "show");
    assert.equal(shown.ok, true, shown.error);
    await waitFor(async () => ((await app.window("main"))?.mapped ? true : null), { what: "the bar shown by the bus call" });
    const toggled = await busRequest(app, "toggle");
    assert.equal(toggled.ok, true, toggled.error);
    // The bar's own answer to the toggle has come once the method returned; give the window
    // manager a round trip before reading who holds the keyboard.
    await display.x("xprop", ["-root", "_NET_ACTIVE_WINDOW"]);
    assert.equal(await activeWindow(display), other.id, "the other window keeps the keyboard");
    assert.ok(app.alive());
  });
});

describe("a start asking for a bar that does not run", () => {
  let display;
  before(async () => {
    display = await startDisplay();
  });
  after(async () => {
    await cleanUp({ display });
  });

  test("--hide with no bar running ends with 0 and starts none", async () => {
    const app = new App(display);
    const env = { ...process.env, ...display.env, ...app.xdg };
    const result = await new Promise((resolve) =>
      execFile(programPath, ["--hide"], { env, cwd: app.home, timeout: 30000 }, (error, stdout, stderr) =>
        resolve({ code: error ? (error.code ?? error.signal) : 0, stderr }),
      ),
    );
    app.homeInfo.remove();
    assert.equal(result.code, 0, result.stderr);
    assert.match(result.stderr, /no bar is running/);
    assert.deepEqual(await barWindowsOnDisplay(display), [], "no bar window was made");
  });
});

const MEDIA_KEYS = "org.gnome.settings-daemon.plugins.media-keys";
const ENTRY = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
const CUSTOM = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";
const CTRL = "\uE009";
const ALT = "\uE00A";
const ESCAPE = "\uE00C";

/** The gsettings tool on the program's own keyfile settings, as GNOME's settings daemon reads them. */
async function gsettings(app, ...args) {
  const { stdout } = await execFileP("gsettings", args, { env: { ...app.env, GSETTINGS_BACKEND: "keyfile" } });
  return stdout.trim();
}

async function chord(app, ...pressed) {
  const actions = [];
  for (const k of pressed) actions.push({ type: "keyDown", value: k });
  for (const k of [...pressed].reverse()) actions.push({ type: "keyUp", value: k });
  await app.wd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
  await app.wd("DELETE", "/actions", undefined, false);
}

describe("GNOME without the portal's global shortcuts: one of GNOME's custom shortcuts", () => {
  let display, app, other, bar;
  const ours = `${CUSTOM}zibrel-toolbar/`;
  before(async () => {
    display = await startDisplay();
    app = new App(display, { env: { XDG_CURRENT_DESKTOP: "GNOME", GSETTINGS_BACKEND: "keyfile" } });
    // The person's own custom shortcut, there before the program.
    const env = { ...process.env, ...app.xdg, GSETTINGS_BACKEND: "keyfile" };
    await execFileP("gsettings", ["set", MEDIA_KEYS, "custom-keybindings", `['${CUSTOM}custom0/']`], { env });
    await execFileP("gsettings", ["set", `${ENTRY}:${CUSTOM}custom0/`, "name", "Terminal"], { env });
    await execFileP("gsettings", ["set", `${ENTRY}:${CUSTOM}custom0/`, "command", "gnome-terminal"], { env });
    await execFileP("gsettings", ["set", `${ENTRY}:${CUSTOM}custom0/`, "binding", "<Control><Alt>k"], { env });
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

  test("the default combination is written as the program's entry after the person's, running its --toggle by absolute path", async () => {
    await waitFor(async () => ((await gsettings(app, "get", MEDIA_KEYS, "custom-keybindings")).includes("zibrel-toolbar") ? true : null), {
      what: "the entry listed",
    });
    assert.equal(await gsettings(app, "get", MEDIA_KEYS, "custom-keybindings"), `['${CUSTOM}custom0/', '${ours}']`);
    assert.equal(await gsettings(app, "get", `${ENTRY}:${ours}`, "name"), "'Zibrel Toolbar'");
    assert.equal(await gsettings(app, "get", `${ENTRY}:${ours}`, "binding"), "'<Control><Alt>z'");
    assert.equal(await gsettings(app, "get", `${ENTRY}:${ours}`, "command"), `"'${programPath}' --toggle"`);
    assert.equal((await look(app, ["hotkey-status"]))["hotkey-status"].text, "", "the panel reports no trouble");
  });

  test("the entry's command, run as GNOME runs it on the press, brings the bar forward and again gives the keyboard back", async () => {
    const command = (await gsettings(app, "get", `${ENTRY}:${ours}`, "command")).replace(/^"|"$/g, "");
    const argv = [...command.matchAll(/'([^']*)'|(\S+)/g)].map((m) => m[1] ?? m[2]);
    assert.deepEqual(argv, [programPath, "--toggle"]);
    await activate(display, other.id);
    assert.equal((await startAgain(app, ...argv.slice(1))).code, 0);
    await activeBecomes(display, bar.id, "the bar active");
    await waitFor(async () => ((await focusState(app)).id === "search-input" ? true : null), { what: "the box focused" });
    assert.equal((await startAgain(app, ...argv.slice(1))).code, 0);
    await activeBecomes(display, other.id, "the keyboard back");
  });

  test("a new combination updates the one entry; one GNOME uses is refused in the panel and changes nothing", async () => {
    await app.exec(`document.getElementById("search-input").blur()`);
    await openSettings(app);
    await click(app, "#hotkey-record");
    await chord(app, CTRL, ALT, "j");
    await waitFor(async () => ((await store(app))["zb-global-shortcut"] === "Ctrl+Alt+J" ? true : null), { what: "the new combination stored" });
    assert.equal(await gsettings(app, "get", `${ENTRY}:${ours}`, "binding"), "'<Control><Alt>j'");
    assert.equal(await gsettings(app, "get", MEDIA_KEYS, "custom-keybindings"), `['${CUSTOM}custom0/', '${ours}']`);

    // Ctrl+Alt+Escape cycles GNOME's panels; Ctrl+Alt+K is the person's terminal. (Ctrl+Alt+Left,
    // GNOME's workspace switch, is among the combinations refused before GNOME is asked.)
    for (const keys of [[CTRL, ALT, ESCAPE], [CTRL, ALT, "k"]]) {
      // The line of the previous refusal goes first, so the next one is this answer's.
      await click(app, "#hotkey-record");
      await chord(app, CTRL, ALT, "j");
      await waitFor(async () => ((await look(app, ["hotkey-status"]))["hotkey-status"].text === "" ? true : null), { what: "the status line clear" });
      await click(app, "#hotkey-record");
      await chord(app, ...keys);
      const row = await waitFor(async () => {
        const l = await look(app, ["hotkey-status", "hotkey-current"]);
        return l["hotkey-status"].text ? l : null;
      }, { what: "the panel's status line" });
      assert.equal(row["hotkey-status"].text, "Cette combinaison est déjà prise par un autre programme.");
      assert.equal(row["hotkey-current"].text, "Ctrl+Alt+J");
      assert.equal(await gsettings(app, "get", `${ENTRY}:${ours}`, "binding"), "'<Control><Alt>j'");
    }
    assert.equal(await gsettings(app, "get", `${ENTRY}:${CUSTOM}custom0/`, "binding"), "'<Control><Alt>k'");
    assert.equal(await gsettings(app, "get", `${ENTRY}:${CUSTOM}custom0/`, "command"), "'gnome-terminal'");

    await click(app, "#hotkey-reset");
    await waitFor(async () => ((await gsettings(app, "get", `${ENTRY}:${ours}`, "binding")) === "'<Control><Alt>z'" ? true : null), {
      what: "the entry back to the default",
    });
    assert.equal(await gsettings(app, "get", MEDIA_KEYS, "custom-keybindings"), `['${CUSTOM}custom0/', '${ours}']`);
  });
});
