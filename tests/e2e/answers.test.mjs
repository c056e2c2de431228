// Answers in the results panel of the real program. Calculations: the answer row, Enter copying
// it to the desktop's clipboard (read back by another X client), the web search keeping the
// first row for plain phrases, the calculation library opened only at the first calculation,
// and the settings switch. Session actions: stand-in services on the display's bus receive
// the calls, the ending ones only once confirmed in the panel. Files: a recent file opened by a
// stand-in application, and shown in its folder by a stand-in file manager on the bus; a file
// known only to the desktop's real file index, running on the display's bus.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, writeFileSync, mkdirSync, chmodSync, existsSync } from "node:fs";
import { join } from "node:path";
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { waitFor, makeHome } from "./lib/harness.mjs";
import { startFileIndex } from "./lib/file_index.mjs";
import { startDisplay, startBar, click, type, clearField, keys, KEY, openSettings, closeSettings } from "./lib/page_helpers.mjs";

describe("calculations in the search box", () => {
  let display, app, browser;
  let opened = 0;

  const rows = () => app.exec(`return [...document.querySelectorAll('#search-history [role="option"]')].map((r) => r.textContent)`);
  const activeRow = () => app.exec(`const a = document.querySelector('#search-history [role="option"].active'); return a ? a.textContent : null`);
  const calcRow = () => app.exec(`const r = document.querySelector("#search-history .result-calc .result-calc-value"); return r ? r.textContent : null`);
  const clipboard = () => display.x("xclip", ["-o", "-selection", "clipboard"]).catch(() => null);
  const mapped = () => readFileSync(`/proc/${app.pid}/maps`, "utf8");

  async function typeInBox(text) {
    await clearField(app, "#search-input");
    await click(app, "#search-input");
    await type(app, "#search-input", text);
  }

  before(async () => {
    display = await startDisplay();
    // --verbose: a failure to open the settings panel shows the program's last calls.
    ({ app, browser } = await startBar(display, { args: ["--verbose"] }));
  });
  after(async () => {
    await app?.stop();
    await display?.stop();
  });

  test("plain phrases keep the web search first and never open the calculation library", async () => {
    for (const phrase of ["weather paris", "windows 11", "route 66", "2024"]) {
      await typeInBox(phrase);
      await waitFor(async () => (await rows())[0] === `Rechercher ${phrase} sur Google`, { what: `the web row for ${phrase}` });
      assert.equal(await calcRow(), null, phrase);
    }
    // Enter without moving searches, as it always did.
    await keys(app, KEY.Enter);
    opened += 1;
    assert.equal(await browser.nth(opened), "https://www.google.com/search?q=2024");
    assert.doesNotMatch(mapped(), /zibrel-calc\.so|libqalculate/, "the library is not loaded before a calculation");
  });

  test("2+2 answers 4 in the first row; Enter copies it to the clipboard and says so", async () => {
    await typeInBox("2+2");
    await waitFor(async () => (await calcRow()) === "4", { what: "the answer row" });
    assert.match(mapped(), /zibrel-calc\.so/, "opened at the first calculation");
    assert.match((await rows())[0], /^=4/);
    assert.match(await activeRow(), /^=4/);
    await keys(app, KEY.Enter);
    await waitFor(async () => (await clipboard()) === "4", { what: "4 on the clipboard" });
    const toast = await app.exec(`const t = document.getElementById("toast"); return [t.textContent, t.className]`);
    assert.deepEqual(toast, ["Copié dans le presse-papiers", "toast ok"]);
    assert.equal(browser.urls().length, opened, "no web search");
  });

  test("a unit conversion is answered and a click copies it", async () => {
    await typeInBox("10 km in miles");
    await waitFor(async () => (await calcRow()) === "6.21371192237334 mi", { what: "the conversion row" });
    await click(app, "#search-history .result-calc");
    await waitFor(async () => (await clipboard()) === "6.21371192237334 mi", { what: "the conversion on the clipboard" });
  });

  test("a pathological expression leaves the program answering the next one", async () => {
    await typeInBox("10^10^10^10");
    await typeInBox("99999999!");
    await typeInBox("3*7");
    await waitFor(async () => (await calcRow()) === "21", { what: "the next answer" });
    assert.equal(await app.exec(`return document.getElementById("search-input").value`), "3*7");
  });

  test("part of an xterm's title offers its window; Enter activates it", async () => {
    const term = spawn("xterm", ["-title", "zibrel probe terminal", "-e", "sleep", "60"], { env: { ...process.env, ...display.env }, stdio: "ignore" });
    try {
      const id = await waitFor(async () => (await display.x("xdotool", ["search", "--name", "zibrel probe terminal"]).catch(() => "")).trim(), { what: "the xterm window" });
      await typeInBox("probe term");
      await waitFor(async () => (await rows()).some((r) => r.startsWith("zibrel probe terminal")), { what: "the window row" });
      assert.equal((await rows())[0], "Rechercher probe term sur Google", "the web search stays first");
      assert.ok(!(await rows()).some((r) => r.includes("Zibrel Toolbar")), "the bar's own windows never appear");
      for (let i = 0; i < 6 && !(await activeRow())?.startsWith("zibrel probe terminal"); i++) await keys(app, "\uE015");
      await keys(app, KEY.Enter);
      const active = async () => {
        const m = /window id # (0x[0-9a-f]+)/.exec(await display.x("xprop", ["-root", "_NET_ACTIVE_WINDOW"]));
        return m ? Number.parseInt(m[1], 16) : 0;
      };
      await waitFor(async () => (await active()) === Number(id), { what: "the xterm active" });
      // The bar's strip is back where it belongs once its window is the bar's again, none of it
      // scrolled off by the panel that grew and went.
      await waitFor(async () => (await app.window("main")).height === 64, { what: "the bar's height" });
      assert.equal(await app.exec(`return document.querySelector(".bar").getBoundingClientRect().y + document.body.scrollTop`), 0);
    } finally {
      term.kill("SIGTERM");
    }
  });

  test("the settings switch turns calculations off and on", async () => {
    await openSettings(app);
    await click(app, "#calc-enable + .switch-slider");
    assert.equal(await app.exec(`return localStorage.getItem("zb-answers-calc")`), "off");
    await closeSettings(app);
    await typeInBox("5*5");
    await waitFor(async () => (await rows())[0] === "Rechercher 5*5 sur Google", { what: "the web row" });
    // The host has had time to answer a calculation had it been asked.
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(await calcRow(), null);
    await openSettings(app);
    await click(app, "#calc-enable + .switch-slider");
    await closeSettings(app);
    await typeInBox("5*6");
    await waitFor(async () => (await calcRow()) === "30", { what: "the answer once switched on" });
  });
});

describe("session actions in the search box", () => {
  let display, app, standins;
  const lines = [];

  const rows = () => app.exec(`return [...document.querySelectorAll('#search-history [role="option"]')].map((r) => r.textContent)`);
  const activeRow = () => app.exec(`const a = document.querySelector('#search-history [role="option"].active'); return a ? a.textContent : null`);
  const calls = () => lines.filter((l) => l.call);

  async function typeInBox(text) {
    await clearField(app, "#search-input");
    await click(app, "#search-input");
    await type(app, "#search-input", text);
  }

  // Real keys down the panel until the row is highlighted.
  async function downTo(text) {
    for (let i = 0; i < 8 && (await activeRow()) !== text; i++) await keys(app, "\uE015");
    assert.equal(await activeRow(), text);
  }

  before(async () => {
    display = await startDisplay();
    // The stand-ins serve the session's screen saver and session manager, and logind, on the
    // display's bus, which the program is given as its system bus too.
    standins = spawn("/usr/bin/python3", [new URL("./lib/session_standins.py", import.meta.url).pathname, "screensaver", "gnome-session", "logind=yes"],
                     { env: { ...process.env, ...display.env }, stdio: ["ignore", "pipe", "inherit"] });
    createInterface({ input: standins.stdout }).on("line", (l) => lines.push(JSON.parse(l)));
    await waitFor(() => lines.some((l) => l.ready), { what: "the stand-in session services" });
    ({ app } = await startBar(display, { env: { DBUS_SYSTEM_BUS_ADDRESS: display.env.DBUS_SESSION_BUS_ADDRESS } }));
  });
  after(async () => {
    await app?.stop();
    standins?.kill("SIGTERM");
    await display?.stop();
  });

  test("\"lock\" reaches the screen saver at once", async () => {
    await typeInBox("lock");
    await waitFor(async () => (await rows()).includes("Verrouiller l'écran"), { what: "the lock row" });
    assert.equal((await rows())[0], "Rechercher lock sur Google", "the web search stays first");
    await downTo("Verrouiller l'écran");
    await keys(app, KEY.Enter);
    await waitFor(() => calls().length === 1, { what: "the screen saver's call" });
    assert.deepEqual(calls()[0], { call: "org.freedesktop.ScreenSaver.Lock", args: [] });
  });

  test("\"shut down\" asks first; no sends nothing, yes goes to the desktop's own question, never straight to logind", async () => {
    await typeInBox("shut down");
    await waitFor(async () => (await rows()).includes("Éteindre"), { what: "the shut-down row" });
    await downTo("Éteindre");
    await keys(app, KEY.Enter);
    await waitFor(async () => (await activeRow()) === "Annuler", { what: "the question, on Cancel" });
    assert.ok((await rows()).includes("Éteindre — Confirmer"));
    await keys(app, KEY.Enter);
    await waitFor(async () => (await activeRow()) === "Éteindre", { what: "the question gone" });
    // logind answers at once: had anything been sent it would be here by now.
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(calls().length, 1, "Cancel sent nothing");
    await keys(app, KEY.Enter);
    await downTo("Éteindre — Confirmer");
    await keys(app, KEY.Enter);
    await waitFor(() => calls().length === 2, { what: "the session manager's call" });
    // GNOME's session manager asks the person itself before it shuts down.
    assert.deepEqual(calls()[1], { call: "org.gnome.SessionManager.Shutdown", args: [] });
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(calls().length, 2, "logind is not asked behind the desktop's question");
  });
});

describe("files in the search box", () => {
  let display, app, homeInfo, viewerLog, manager, fileIndex;
  const managerLines = [];

  const rows = () => app.exec(`return [...document.querySelectorAll('#search-history [role="option"]')].map((r) => r.textContent)`);
  const activeRow = () => app.exec(`const a = document.querySelector('#search-history [role="option"].active'); return a ? a.textContent : null`);
  // Types the text into the box, waits for a row starting with `row`, and moves down onto it.
  const typeAndSelect = async (text, row, what) => {
    await clearField(app, "#search-input");
    await click(app, "#search-input");
    await type(app, "#search-input", text);
    await waitFor(async () => (await rows()).some((r) => r.startsWith(row)), { what });
    for (let i = 0; i < 6 && !(await activeRow())?.startsWith(row); i++) await keys(app, "\uE015");
  };

  before(async () => {
    display = await startDisplay();
    homeInfo = makeHome();
    const { home, env } = homeInfo;
    // A recently used text file, and a stand-in viewer as the desktop's application for text.
    mkdirSync(join(home, "Documents"), { recursive: true });
    const notes = join(home, "Documents", "zibrel budget notes.txt");
    writeFileSync(notes, "numbers\n");
    const when = "2026-01-02T10:00:00Z";
    writeFileSync(join(env.XDG_DATA_HOME, "recently-used.xbel"),
      `<?xml version="1.0" encoding="UTF-8"?>\n<xbel version="1.0" xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks" xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">\n` +
      `<bookmark href="file://${notes.replaceAll(" ", "%20")}" added="${when}" modified="${when}" visited="${when}"><info><metadata owner="http://freedesktop.org"><mime:mime-type type="text/plain"/></metadata></info></bookmark>\n</xbel>\n`);
    viewerLog = join(home, "viewer.log");
    const viewer = join(home, "standin-viewer");
    writeFileSync(viewer, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${viewerLog}'\n`);
    chmodSync(viewer, 0o755);
    const apps = join(env.XDG_DATA_HOME, "applications");
    mkdirSync(apps, { recursive: true });
    writeFileSync(join(apps, "zb-standin-viewer.desktop"), `[Desktop Entry]\nType=Application\nName=Stand-in viewer\nExec=${viewer} %f\nMimeType=text/plain;\n`);
    writeFileSync(join(apps, "mimeapps.list"), "[Default Applications]\ntext/plain=zb-standin-viewer.desktop\n");
    // A stand-in file manager on the display's session bus, which the program shares.
    manager = spawn("/usr/bin/python3", [new URL("./lib/session_standins.py", import.meta.url).pathname, "file-manager"],
                    { env: { ...process.env, ...display.env }, stdio: ["ignore", "pipe", "inherit"] });
    createInterface({ input: manager.stdout }).on("line", (l) => managerLines.push(JSON.parse(l)));
    await waitFor(() => managerLines.some((l) => l.ready), { what: "the stand-in file manager" });
    // A file in no recent list, known to the desktop's file index alone.
    const indexed = join(home, "Indexed");
    mkdirSync(indexed, { recursive: true });
    writeFileSync(join(indexed, "zibrel quarterly ledger.txt"), "sums\n");
    fileIndex = await startFileIndex(display.env, join(home, "index-state"), indexed, 1);
    ({ app } = await startBar(display, { home: homeInfo }));
  });
  after(async () => {
    await app?.stop();
    fileIndex?.stop();
    manager?.kill("SIGTERM");
    await display?.stop();
  });

  test("a recent file's name offers it; Enter opens it with the desktop's application for its type", async () => {
    await typeAndSelect("budget", "zibrel budget notes.txt", "the recent file's row");
    assert.equal((await rows())[0], "Rechercher budget sur Google");
    await keys(app, KEY.Enter);
    await waitFor(() => existsSync(viewerLog) && readFileSync(viewerLog, "utf8").trim() === join(homeInfo.home, "Documents", "zibrel budget notes.txt"),
                  { what: "the stand-in viewer given the file" });
  });

  test("Shift+Enter on a recent file's row shows it in its folder through the file manager, and opens nothing", async () => {
    const before_ = existsSync(viewerLog) ? readFileSync(viewerLog, "utf8") : "";
    await typeAndSelect("budget", "zibrel budget notes.txt", "the recent file's row");
    const SHIFT = "\uE008";
    await app.wd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions: [
      { type: "keyDown", value: SHIFT }, { type: "keyDown", value: KEY.Enter },
      { type: "keyUp", value: KEY.Enter }, { type: "keyUp", value: SHIFT }] }] });
    await app.wd("DELETE", "/actions", undefined, false);
    const notes = join(homeInfo.home, "Documents", "zibrel budget notes.txt");
    await waitFor(() => managerLines.some((l) => l.call), { what: "the file manager asked" });
    assert.deepEqual(managerLines.filter((l) => l.call),
      [{ call: "org.freedesktop.FileManager1.ShowItems", args: [["file://" + notes.replaceAll(" ", "%20")], ""] }]);
    assert.equal(existsSync(viewerLog) ? readFileSync(viewerLog, "utf8") : "", before_, "the file is not opened");
  });

  test("\"~/Doc\" completes to the folder, whose entries follow", async () => {
    await typeAndSelect("~/Doc", "Documents/", "the folder row");
    await keys(app, KEY.Enter);
    await waitFor(async () => (await app.exec(`return document.getElementById("search-input").value`)) === "~/Documents/", { what: "the path completed" });
    await waitFor(async () => (await rows()).some((r) => r.startsWith("zibrel budget notes.txt")), { what: "the folder's entry" });
  });

  test("a file known only to the desktop's index is offered by name; Enter opens it", async () => {
    await typeAndSelect("ledger", "zibrel quarterly ledger.txt", "the indexed file's row");
    await keys(app, KEY.Enter);
    const ledger = join(homeInfo.home, "Indexed", "zibrel quarterly ledger.txt");
    await waitFor(() => existsSync(viewerLog) && readFileSync(viewerLog, "utf8").trim().split("\n").at(-1) === ledger,
                  { what: "the stand-in viewer given the indexed file" });
  });
});
