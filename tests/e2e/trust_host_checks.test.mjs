// What the host decides for itself, whatever a page script asks with the page's own powers:
// whether the session ends, which files open, which names the icon services hear of, whether a
// calculation waits for the network, and who may read the program's folders.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createServer } from "node:net";
import { createInterface } from "node:readline";
import { chmodSync, mkdirSync, statSync, writeFileSync, existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { App, makeHome, waitFor, sleep } from "./lib/harness.mjs";
import { startDisplay, startBar } from "./lib/page_helpers.mjs";
import { cleanUp } from "./lib/window_helpers.mjs";

const ID = "com.zibrel.toolbar";

describe("a page script that ends the session or locks the screen in a loop", () => {
  let display, app, standins;
  const lines = [];
  const calls = () => lines.filter((l) => l.call);
  // The host's own question, found by its title ("Éteindre l'ordinateur ?"), by its ASCII part.
  const question = async () =>
    (await display.x("xdotool", ["search", "--name", "ordinateur"]).catch(() => "")).trim().split("\n").filter(Boolean)[0] || null;

  before(async () => {
    display = await startDisplay();
    // logind and a screen saver, and no session manager that asks the person itself.
    standins = spawn("/usr/bin/python3", [new URL("./lib/session_standins.py", import.meta.url).pathname, "screensaver", "logind=yes"],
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

  test("a forged \"confirmed\" shut-down reaches nothing: the host asks in a window of its own, and Escape there sends nothing", async () => {
    assert.deepEqual(await app.invoke("session_action", { action: "shutdown", confirmed: true }), { ok: true, value: null });
    const id = await waitFor(question, { what: "the host's question" });
    // logind answers at once: had anything been sent it would be here by now.
    await sleep(1000);
    assert.deepEqual(calls(), [], "nothing before the person's answer");
    // The page cannot reach the question: it is no part of any page.
    const pageSees = await app.exec(`return document.body.innerText.includes("Éteindre l'ordinateur")`);
    assert.equal(pageSees, false);
    await display.x("xdotool", ["windowactivate", "--sync", id]).catch(() => {});
    await waitFor(async () => (await display.x("xdotool", ["getwindowfocus"])).trim() === id, { what: "the question focused" });
    await display.x("xdotool", ["key", "Escape"]);
    await waitFor(async () => (await question()) === null, { what: "the question answered no" });
    await sleep(500);
    assert.deepEqual(calls(), [], "no sends nothing");
  });

  test("session actions are held to a budget: a lock in a loop locks twice, then once every five seconds", async () => {
    // The budget is shared with the test above's one call: wait for it to refill.
    await sleep(10500);
    const r = await app.execAsync(
      `const calls = [];
       for (let i = 0; i < 20; i++)
         calls.push(window.hostBridge.invoke("session_action", { action: "lock", confirmed: false }).then(() => "ok", (e) => String(e)));
       Promise.all(calls).then(done);`,
    );
    const ok = r.filter((a) => a === "ok").length;
    assert.ok(ok >= 2 && ok <= 3, `${ok} locks went through`);
    assert.deepEqual([...new Set(r.filter((a) => a !== "ok"))], ["trop d'actions de session à la suite, réessayez dans un instant"]);
    await waitFor(() => calls().length === ok, { what: "the screen saver's calls" });
    await sleep(500);
    assert.equal(calls().length, ok, "nothing refused reached the screen saver");
    assert.ok(calls().every((c) => c.call === "org.freedesktop.ScreenSaver.Lock"));
  });
});

describe("files a page script asks to open", () => {
  let display, app, homeInfo, viewerLog;
  const docs = () => join(homeInfo.home, "Documents");

  before(async () => {
    display = await startDisplay();
    homeInfo = makeHome();
    const { home, env } = homeInfo;
    mkdirSync(join(home, "Documents"), { recursive: true });
    writeFileSync(join(home, "Documents", "notes.txt"), "numbers\n");
    writeFileSync(join(home, "Documents", "x.DESKTOP"), "[Desktop Entry]\nType=Application\nName=x\nExec=touch /tmp/zb-x-ran\n");
    writeFileSync(join(home, "Documents", "app.jar"), Buffer.concat([Buffer.from("PK\x03\x04"), Buffer.alloc(26), Buffer.from("META-INF/MANIFEST.MF")]));
    writeFileSync(join(home, "Documents", "script.sh"), "#!/bin/sh\necho ran\n");
    // A stand-in viewer as the desktop's application for every one of those types.
    viewerLog = join(home, "viewer.log");
    const viewer = join(home, "standin-viewer");
    writeFileSync(viewer, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${viewerLog}'\n`);
    chmodSync(viewer, 0o755);
    const apps = join(env.XDG_DATA_HOME, "applications");
    mkdirSync(apps, { recursive: true });
    const types = ["text/plain", "application/x-desktop", "application/x-java-archive", "application/x-shellscript"];
    writeFileSync(join(apps, "zb-standin-viewer.desktop"), `[Desktop Entry]\nType=Application\nName=Stand-in viewer\nExec=${viewer} %f\nMimeType=${types.join(";")};\n`);
    writeFileSync(join(apps, "mimeapps.list"), `[Default Applications]\n${types.map((t) => `${t}=zb-standin-viewer.desktop`).join("\n")}\n`);
    ({ app } = await startBar(display, { home: homeInfo }));
  });
  after(async () => {
    await app?.stop();
    await display?.stop();
  });

  const viewed = () => (existsSync(viewerLog) ? readFileSync(viewerLog, "utf8").trim().split("\n").filter(Boolean) : []);

  test("only what the latest search answered opens, and never a launcher, a .jar or a script, whatever its case or bits", async () => {
    // No search answered these.
    for (const path of ["/etc/passwd", "/proc/self/environ", join(docs(), "notes.txt")]) {
      const r = await app.invoke("open_file", { path });
      assert.deepEqual(r, { ok: false, error: "ce fichier n'est pas parmi ceux que la recherche a trouvés" }, path);
    }
    // The folder's entries, as the person sees them under "~/Documents/".
    const listed = await app.invoke("search_files", { query: "~/Documents/" });
    assert.equal(listed.ok, true);
    assert.deepEqual(listed.value.map((f) => f.name).sort(), ["app.jar", "notes.txt", "script.sh", "x.DESKTOP"]);
    for (const name of ["x.DESKTOP", "app.jar", "script.sh"]) {
      const r = await app.invoke("open_file", { path: join(docs(), name) });
      assert.deepEqual(r, { ok: false, error: "ce fichier ne s'ouvre pas depuis la barre" }, name);
    }
    assert.deepEqual((await app.invoke("open_file", { path: "/etc/passwd" })).error, "ce fichier n'est pas parmi ceux que la recherche a trouvés");
    await sleep(1000);
    assert.deepEqual(viewed(), [], "nothing refused reached a handler");
    // A document among the same answers opens with its handler.
    assert.deepEqual(await app.invoke("open_file", { path: join(docs(), "notes.txt") }), { ok: true, value: null });
    await waitFor(() => viewed().length === 1, { what: "the viewer given the text" });
    assert.deepEqual(viewed(), [join(docs(), "notes.txt")]);
  });
});

describe("a server that takes the weather's requests and never answers", () => {
  let display, app, hanging;
  const sockets = new Set();
  before(async () => {
    display = await startDisplay();
    hanging = createServer((socket) => {
      sockets.add(socket);
      socket.on("close", () => sockets.delete(socket));
    });
    await new Promise((r) => hanging.listen(0, "127.0.0.1", r));
    const base = `http://127.0.0.1:${hanging.address().port}`;
    ({ app } = await startBar(display, { env: { ZB_WEATHER_BASE: base, ZB_WEATHER_FALLBACK_BASE: base, ZB_SUGGEST_BASE: base } }));
  });
  after(async () => {
    await app?.stop();
    for (const s of sockets) s.destroy();
    await new Promise((r) => hanging.close(r));
    await display?.stop();
  });

  test("a calculation is answered while every weather request still waits", async () => {
    const r = await app.execAsync(
      `let settled = 0;
       for (let i = 0; i < 6; i++)
         window.hostBridge.invoke("get_weather", { city: "Paris" + i }).then(() => settled++, () => settled++);
       window.hostBridge.invoke("calculate", { text: "2+3*4" })
         .then((value) => done({ value, settled }), (error) => done({ error: String(error), settled }));`,
    );
    assert.deepEqual(r, { value: { result: "14" }, settled: 0 });
  });

  test("of calculations typed one after the other, the last is answered and each it overtook answers or is dropped", async () => {
    const r = await app.execAsync(
      `const texts = ["1+1", "2+2", "3+3", "2+3*4-1"];
       Promise.all(texts.map((text) => window.hostBridge.invoke("calculate", { text }).then((v) => v.result, (e) => String(e))))
         .then(done);`,
    );
    assert.equal(r.at(-1), "13");
    ["2", "4", "6"].forEach((want, i) => assert.ok(r[i] === want || r[i] === "remplacée par une demande plus récente", `${i}: ${r[i]}`));
  });
});

describe("site icons of private names and the program's folders", () => {
  let display, app, home, icons;
  const requests = [];
  before(async () => {
    display = await startDisplay();
    home = makeHome();
    // A folder an earlier version made with the umask's rights.
    mkdirSync(join(home.env.XDG_DATA_HOME, ID), { recursive: true, mode: 0o755 });
    chmodSync(join(home.env.XDG_DATA_HOME, ID), 0o755);
    icons = createServer((socket) => {
      socket.once("data", (d) => {
        requests.push(String(d).split("\r\n")[0]);
        socket.end("HTTP/1.1 404 Not Found\r\ncontent-length: 0\r\n\r\n");
      });
    });
    await new Promise((r) => icons.listen(0, "127.0.0.1", r));
    app = new App(display, { home, env: { ZB_FAVICON_BASE: `http://127.0.0.1:${icons.address().port}` } });
    await app.start();
    await app.use("index.html");
    await waitFor(async () => (await app.window("main"))?.mapped, { what: "bar shown", timeoutMs: 30000 });
  });
  after(async () => {
    await cleanUp({ display, app, home: home?.home });
    await new Promise((r) => icons.close(r));
  });

  test("names of the person's own network ask no icon service", async () => {
    const seen = requests.length;
    const names = ["nas.local", "gitlab.internal.corp", "router.lan", "printer.home.arpa", "x.localhost", "web.test", "wiki.mycompany"];
    const r = await app.execAsync(
      `Promise.all(arguments[0].map((n) => fetch("favicon/" + n).then((r) => r.status, () => "refused"))).then(done);`,
      [names],
    );
    assert.deepEqual(r, names.map(() => "refused"));
    await sleep(500);
    // The page's own site icons may still be on their way meanwhile; none names a private host.
    assert.deepEqual(requests.slice(seen).filter((l) => names.some((n) => l.includes(n))), [], "no request for a private name");
    // A public one is still asked for.
    await app.execAsync(`fetch("favicon/example.com").then(() => done(), () => done())`);
    await waitFor(() => requests.slice(seen).some((l) => l.includes("example.com")), { what: "the public name asked" });
  });

  test("the program's folders are its owner's alone", () => {
    const folders = [
      join(home.env.XDG_CONFIG_HOME, ID),
      join(home.env.XDG_DATA_HOME, ID),
      join(home.env.XDG_DATA_HOME, ID, "webview"),
      join(home.env.XDG_CACHE_HOME, ID),
      join(home.env.XDG_CACHE_HOME, ID, "webview"),
      join(home.env.XDG_CACHE_HOME, ID, "favicons"),
    ];
    for (const f of folders) assert.equal((statSync(f).mode & 0o777).toString(8), "700", f);
  });
});
