// The tray icon where a StatusNotifierItem host runs: a stand-in watcher on the display's
// session bus takes the program's registration and, as the host in its process, reads the menu
// over dbusmenu and chooses its entries; the test acts as the rest of the host through gdbus: it
// reads the item's properties and calls Activate for a left click (after a real click on the
// display, without which the call does nothing). Another program on the bus, gdbus again, reads
// the menu and chooses its entries too, and is refused. The bar is observed as an X window.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, readdirSync } from "node:fs";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { App, makeHome, waitFor, sleep } from "./lib/harness.mjs";
import { startDisplay } from "./lib/page_helpers.mjs";
import { trayIcon } from "./lib/window_helpers.mjs";

const here = dirname(fileURLToPath(import.meta.url));

/** The stand-in watcher; `registrations` collects what it printed, in order. */
function startWatcher(display) {
  const child = spawn("/usr/bin/python3", [join(here, "lib", "sni_watcher.py")], {
    env: { ...process.env, ...display.env },
    stdio: ["pipe", "pipe", "pipe"],
  });
  const watcher = { child, lines: [], stderr: "" };
  let buffered = "";
  child.stdout.on("data", (d) => {
    buffered += d;
    let nl;
    while ((nl = buffered.indexOf("\n")) >= 0) {
      watcher.lines.push(JSON.parse(buffered.slice(0, nl)));
      buffered = buffered.slice(nl + 1);
    }
  });
  child.stderr.on("data", (d) => (watcher.stderr += d));
  watcher.registrations = () => watcher.lines.filter((l) => l.service);
  /** What the host asks from its own connection; resolves with its answer line. */
  watcher.ask = async (request, key) => {
    const from = watcher.lines.length;
    child.stdin.write(JSON.stringify(request) + "\n");
    return waitFor(() => watcher.lines.slice(from).find((l) => key.some((k) => k in l)), { what: `the host's ${JSON.stringify(request)}` });
  };
  watcher.ready = () => waitFor(() => watcher.lines.some((l) => l.ready), { what: `the watcher (${watcher.stderr})` });
  watcher.stop = async () => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    const gone = new Promise((r) => child.on("exit", r));
    child.kill("SIGTERM");
    await gone;
  };
  return watcher;
}

describe("tray icon as a StatusNotifierItem of its own", () => {
  let display;
  let watcher;
  let app;
  let home;
  let item; // { service, sender }
  let witness;

  const call = (dest, path, method, ...args) =>
    display.x("gdbus", ["call", "--session", "--dest", dest, "--object-path", path, "--method", method, "--", ...args]);
  const barMapped = async () => (await app.window("main"))?.mapped;
  const hideBar = async () => {
    assert.deepEqual(await app.invoke("minimize_window"), { ok: true, value: null });
    await waitFor(async () => !(await barMapped()), { what: "the bar hidden" });
  };
  /** [{ id, label }] of the menu's top level, read by the host. */
  const menuEntries = async () => (await watcher.ask({ layout: item.sender }, ["entries"])).entries;
  /** The host chooses the entry: { evented } or { refused }. */
  const choose = (id) => watcher.ask({ event: item.sender, id }, ["evented", "refused"]);
  /** Another program on the session bus reads the layout as a host would, then chooses the entry. */
  const chooseFromElsewhere = (id) =>
    display.x("sh", ["-c",
      `gdbus call --session --dest ${item.sender} --object-path /MenuBar --method com.canonical.dbusmenu.GetLayout -- 0 -1 '@as []' >/dev/null && ` +
      `gdbus call --session --timeout 5 --dest ${item.sender} --object-path /MenuBar --method com.canonical.dbusmenu.Event -- ${id} "'clicked'" '<int32 0>' 'uint32 0'`]);

  before(async () => {
    display = await startDisplay({});
    watcher = startWatcher(display);
    await watcher.ready();
    home = makeHome();
    app = await new App(display, { home }).start();
    await app.use("index.html");
    await waitFor(barMapped, { what: "the bar shown after the splash", timeoutMs: 30000 });
    item = await waitFor(() => watcher.registrations()[0], { what: "the item's registration" });
  });
  after(async () => {
    witness?.kill();
    await app?.stop();
    await watcher?.stop();
    await display?.stop();
  });

  test("registers under its own name with a left-click action, its menu and its image", async () => {
    assert.match(app.proc.out.stderr, /started \(tray: sni/);
    assert.match(item.service, /^org\.kde\.StatusNotifierItem-\d+-1$/);
    const owner = await call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.GetNameOwner", `'${item.service}'`);
    assert.ok(owner.includes(`'${item.sender}'`), `the name belongs to the program: ${owner}`);

    const props = await call(item.sender, "/StatusNotifierItem", "org.freedesktop.DBus.Properties.GetAll", "'org.kde.StatusNotifierItem'");
    const want = {
      ItemIsMenu: "<false>",
      Menu: "<objectpath '/MenuBar'>",
      Id: "<'main-tray'>",
      Title: "<'Zibrel Toolbar'>",
      Status: "<'Active'>",
      Category: "<'ApplicationStatus'>",
    };
    for (const [key, value] of Object.entries(want)) assert.ok(props.includes(`'${key}': ${value}`), `${key} is ${value}: ${props}`);
    const pixmap = props.match(/'IconPixmap': <\[\(32, 32, \[([^\]]*)\]\)\]>/);
    assert.ok(pixmap, `one 32 x 32 pixmap: ${props.slice(0, 400)}`);
    assert.equal(pixmap[1].split(",").length, 32 * 32 * 4, "ARGB bytes for every pixel");
    assert.ok(/0x[1-9a-f]/.test(pixmap[1]), "the image is not blank");

    // The image travels over the bus; no file is written for it, in the runtime folder or elsewhere.
    assert.equal(existsSync(join(home.env.XDG_RUNTIME_DIR, "com.zibrel.toolbar")), false);
    assert.equal(existsSync(join(home.env.XDG_CACHE_HOME, "com.zibrel.toolbar", "zibrel-toolbar-tray.png")), false);
  });

  test("Activate acts only just after a person's click: a bus call alone does nothing, a real click lets it show the hidden bar on top, and the burst of calls after one click acts once", async () => {
    // The start-up fall-back timer shows the bar again once, some 20 s after start; on a loaded
    // machine later than the harness's margin, so a bar shown again meanwhile is hidden again.
    await app.pastStartupFallback();
    await hideBar();
    await sleep(2000);
    if (await barMapped()) await hideBar();

    // No pointer has moved or clicked on this display since the program started: any other
    // program of the session could be calling.
    await call(item.sender, "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", "10", "10");
    await call(item.sender, "/StatusNotifierItem", "org.kde.StatusNotifierItem.SecondaryActivate", "0", "0");
    await call(item.sender, "/StatusNotifierItem", "org.kde.StatusNotifierItem.Scroll", "1", "'vertical'");
    await sleep(500);
    assert.equal(await barMapped(), false, "a bare bus call, a middle click and a scroll leave the bar hidden");
    assert.match(app.proc.out.stderr, /tray: Activate ignored: no click of a person just before it/);

    // A real click on the desktop (as on the host's icon), then the host's call, five times over.
    const activate = `gdbus call --session --dest ${item.sender} --object-path /StatusNotifierItem --method org.kde.StatusNotifierItem.Activate -- 10 10`;
    await display.x("sh", ["-c", `xdotool mousemove 960 900 click 1 && for i in 1 2 3 4 5; do ${activate}; done`]);
    await waitFor(barMapped, { what: "the bar shown by Activate after a click" });
    const bar = await app.window("main");
    await waitFor(async () => /_NET_WM_STATE_ABOVE/.test(await app.netWmState(bar.id)), { what: "the bar on top" });

    // The click is spent: hidden again, the bar stays hidden however often the call comes.
    await hideBar();
    for (let i = 0; i < 3; i++) await call(item.sender, "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", "10", "10");
    await sleep(500);
    assert.equal(await barMapped(), false, "one click, one action");
    assert.equal(app.proc.out.stderr.match(/tray: .* ignored/g).length, 1, "the refusals are said once");
  });

  test("the menu lists both entries; the host's \"Afficher Zibrel Toolbar\" shows the bar and leaves the keyboard with the window the person types in", async () => {
    const entries = await menuEntries();
    assert.deepEqual(entries.map((e) => e.label), ["Afficher Zibrel Toolbar", "Quitter"]);
    // A window the person switched to and types in.
    witness = spawn("xev", ["-name", "zb-tray-witness", "-event", "keyboard", "-geometry", "300x200+800+400"], {
      env: { ...process.env, ...display.env },
      stdio: "ignore",
    });
    const id = await waitFor(async () => (await display.x("xdotool", ["search", "--name", "^zb-tray-witness$"]).catch(() => "")).trim().split("\n")[0], {
      what: "the witness window",
    });
    await hideBar();
    const focus = async () => (await display.x("xdotool", ["getwindowfocus"])).trim();
    await display.x("xdotool", ["windowactivate", "--sync", id]).catch(() => {});
    await waitFor(async () => (await focus()) === id, { what: "focus on the witness" });
    assert.deepEqual(await choose(entries[0].id), { evented: entries[0].id });
    await waitFor(barMapped, { what: "the bar shown by the menu" });
    const bar = await app.window("main");
    await waitFor(async () => /_NET_WM_STATE_ABOVE/.test(await app.netWmState(bar.id)), { what: "the bar on top" });
    await sleep(1000);
    assert.equal(await focus(), id, "the keyboard stayed with the witness");
  });

  test("another program on the bus that reads the menu as a host does cannot show the bar nor end the program", async () => {
    const entries = await menuEntries();
    await hideBar();
    for (const entry of entries) {
      const refused = await chooseFromElsewhere(entry.id).then(() => "answered", (e) => String(e.message || e));
      assert.match(refused, /AccessDenied/, `${entry.label}: ${refused}`);
    }
    await sleep(1000);
    assert.equal(await barMapped(), false, "the bar stayed hidden");
    assert.ok(app.alive(), "the program still runs");
    assert.equal(app.proc.out.stderr.match(/tray: a menu choice from .* ignored: not the tray host/g)?.length, 1, "said once");
    // The host itself is still heard.
    assert.deepEqual(await choose(entries[0].id), { evented: entries[0].id });
    await waitFor(barMapped, { what: "the bar shown by the host's menu" });
  });

  test("a watcher that starts again gets the item again", async () => {
    await watcher.stop();
    await sleep(300);
    watcher = startWatcher(display);
    await watcher.ready();
    const again = await waitFor(() => watcher.registrations()[0], { what: "the registration with the new watcher" });
    assert.equal(again.service, item.service);
    assert.ok(app.alive());
  });

  test("\"Quitter\" ends the program with exit code 0", async () => {
    const quit = (await menuEntries()).find((e) => e.label === "Quitter");
    // dbusmenu answers the call before it runs the entry; an exit before the answer is fine too.
    await choose(quit.id);
    const { code } = await app.exited().catch((e) => assert.fail(`${e.message}: ${app.proc.out.stderr.slice(-2000)}`));
    assert.equal(code, 0);
  });
});

describe("tray icon while the watcher is away", () => {
  let display;
  let watcher;
  let app;

  before(async () => {
    display = await startDisplay({ tray: true });
    watcher = startWatcher(display);
    await watcher.ready();
    app = await new App(display).start();
    await app.use("index.html");
    await waitFor(() => watcher.registrations()[0], { what: "the item's registration" });
    await app.pastStartupFallback();
  });
  after(async () => {
    await app?.stop();
    await watcher?.stop();
    await display?.stop();
  });

  /** The program's XEmbed icon in the tray, or null. */
  const xembedIcon = () => trayIcon(display).catch(() => null);

  test("the XEmbed icon takes over, its left click shows the bar, and it goes when a watcher is back", async () => {
    assert.equal(await xembedIcon(), null, "no XEmbed icon beside a registered item");
    await watcher.stop();
    const icon = await waitFor(xembedIcon, { what: "the XEmbed icon after the watcher went" });

    assert.deepEqual(await app.invoke("minimize_window"), { ok: true, value: null });
    await waitFor(async () => !(await app.window("main")).mapped, { what: "the bar hidden" });
    await display.x("xdotool", ["mousemove", "--window", icon, "8", "8", "click", "1"]);
    await waitFor(async () => (await app.window("main")).mapped, { what: "the bar shown by the XEmbed icon" });
    await display.x("xdotool", ["key", "Escape"]); // the menu that opened with it

    watcher = startWatcher(display);
    await watcher.ready();
    await waitFor(() => watcher.registrations()[0], { what: "the registration with the new watcher" });
    await waitFor(async () => !(await xembedIcon()), { what: "the XEmbed icon gone", timeoutMs: 15000 });
  });
});
