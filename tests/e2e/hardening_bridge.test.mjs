// The host against a hostile or broken page, and against a desktop that changes things behind
// its back: messages too long or nested too deep, names that are not text, a flood of slow
// commands, a page that tries to run its own code, frames and outside images, the inspector
// variables, the web process's sandbox and its repeated deaths, and window places beyond the
// X11 coordinate range.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createConnection } from "node:net";
import { readdirSync, readFileSync, lstatSync, readlinkSync, existsSync } from "node:fs";
import { App, makeHome, waitFor, sleep, offlineEnv, programPath, freePort } from "./lib/harness.mjs";
import { imageProbe, startDisplay } from "./lib/page_helpers.mjs";
import { startLoopbackServer } from "./lib/loopback_server.mjs";
import { cleanUp } from "./lib/window_helpers.mjs";
import { descendantsNamed } from "./lib/processes.mjs";

// ---- The world around the program -----------------------------------------------------------

/** A loopback server that records every request and answers a 1 x 1 PNG. */
async function startWitness() {
  const pixel = Buffer.from(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==",
    "base64",
  );
  return startLoopbackServer(
    (url, req) => req.url,
    () => ({ type: "image/png", headers: { "access-control-allow-origin": "*" }, body: pixel }),
  );
}

/** Whether something accepts connections on 127.0.0.1:`port`. */
function listening(port) {
  return new Promise((resolve) => {
    const socket = createConnection({ host: "127.0.0.1", port });
    socket.once("connect", () => (socket.destroy(), resolve(true)));
    socket.once("error", () => resolve(false));
  });
}

/**
 * Calls "get_config" through the page's bridge, but sends a crafted message in its place: the
 * launch token and the call's id, with `args` either nested `levels` deep or holding a text of
 * `pad` bytes, as a page script that got hold of the token could send it. The text is built
 * with plain string operations: no JSON tool of the page could write the deep one. Answers how
 * the call settled within `waitMs`.
 */
function craftedCall(app, { levels = 0, pad = 0 }, waitMs = 20000) {
  return app.execAsync(
    `const [levels, pad, waitMs] = [arguments[0], arguments[1], arguments[2]];
     const handler = window.webkit.messageHandlers.zibrel;
     handler.postMessage = (m) => {
       delete handler.postMessage;
       const o = JSON.parse(m);
       const args = levels ? "[".repeat(levels) + "]".repeat(levels) : '{"pad":"' + "a".repeat(pad) + '"}';
       const text = '{"id":' + o.id + ',"token":"' + o.token + '","kind":"invoke","name":"get_config","args":' + args + "}";
       Object.getPrototypeOf(handler).postMessage.call(handler, text);
     };
     const timer = setTimeout(() => done({ settled: false }), waitMs);
     window.hostBridge.invoke("get_config").then(
       (value) => (clearTimeout(timer), done({ settled: true, ok: true, value })),
       (error) => (clearTimeout(timer), done({ settled: true, ok: false, error })));`,
    [levels, pad, waitMs],
  );
}

async function scriptTimeout(app, ms) {
  await app.wd("POST", "/timeouts", { script: ms });
}

/** The program started on `display` with its bar shown. */
async function shownBar(display, options) {
  const app = new App(display, options);
  await app.start();
  await app.use("index.html");
  await waitFor(async () => (await app.window("main"))?.mapped, { what: "bar shown", timeoutMs: 30000 });
  return app;
}

// ---- The bridge ---------------------------------------------------------------------------------

describe("the bridge against oversized, deep and odd messages", () => {
  let display, app;
  before(async () => {
    display = await startDisplay();
    app = await shownBar(display);
    await scriptTimeout(app, 300000);
  });
  after(() => cleanUp({ display, app, home: app?.home }));

  test("a message nested 32,000 levels deep is refused by name and the host keeps answering", async () => {
    const r = await craftedCall(app, { levels: 32000 });
    assert.deepEqual(r, {
      settled: true,
      ok: false,
      error: "invalid args `args` for command `get_config`: nested deeper than 16 levels",
    });
    assert.ok(app.alive(), "the program survived");
    assert.deepEqual(await app.invoke("get_config"), { ok: true, value: { product: "zibrel-toolbar", version: "1.0.0" } });
  });

  test("a message over 64 KiB is refused unread; the page's own bridge refuses such a call itself", async () => {
    const r = await craftedCall(app, { pad: 65 * 1024 }, 3000);
    assert.deepEqual(r, { settled: false }, "no answer: the host did not read the message");
    assert.match(app.proc.out.stderr, /bridge refused a message from zibrel:\/\/app \(size\)/);
    assert.ok(app.alive());
    assert.deepEqual((await app.invoke("get_config")).ok, true);
    const own = await app.invoke("open_url", { url: "https://example.org/?q=" + "é".repeat(33000) });
    assert.deepEqual(own, { ok: false, error: "message trop volumineux" });
  });

  test("a command name that is not text is answered as not found", async () => {
    const answers = await app.execAsync(
      `const names = [42, null, undefined, true, { a: 1 }];
       Promise.all(names.map((n) => window.hostBridge.invoke(n).then((v) => ({ ok: true, v }), (e) => e))).then(done);`,
    );
    assert.deepEqual(answers, [
      "Command 42 not found",
      "Command null not found",
      "Command undefined not found",
      "Command true not found",
      "Command [object Object] not found",
    ]);
  });

  test("10,000 icon requests all settle, those past the bound with a refusal, and the log stays short", async () => {
    const counts = await app.execAsync(
      `const calls = [];
       for (let i = 0; i < 10000; i++)
         calls.push(window.hostBridge.invoke("app_icon", { appName: "zb-no-such-program" }).then(() => "ok", (e) => String(e)));
       Promise.all(calls).then((all) => {
         const counts = {};
         for (const a of all) counts[a] = (counts[a] || 0) + 1;
         done(counts);
       });`,
    );
    const total = Object.values(counts).reduce((a, b) => a + b, 0);
    assert.equal(total, 10000, "every call settled");
    assert.ok(counts["trop de demandes en attente"] > 0, JSON.stringify(counts));
    for (const answer of Object.keys(counts))
      assert.ok(["trop de demandes en attente", "icône introuvable"].includes(answer), `unexpected answer ${answer}`);
    const failures = app.proc.out.stderr.split("\n").filter((l) => l.includes("app_icon failed"));
    assert.ok(failures.length < 100, `${failures.length} log lines for the flood`);
    // Once the flood has drained, a call is taken again; past the log's one-second window its
    // line is written, with the count of the lines left out before it.
    await sleep(1100);
    assert.deepEqual(await app.invoke("app_icon", { appName: "zb-no-such-program" }), { ok: false, error: "icône introuvable" });
    await waitFor(() => /app_icon failed: icône introuvable \(\d+ similar lines not logged before\)/.test(app.proc.out.stderr), {
      what: "the dropped lines counted in the log",
    });
  });
});

// ---- The page's content security policy -------------------------------------------------------

describe("a page script that tries to run code, frame or fetch outside our files", () => {
  let display, app, witness;
  before(async () => {
    witness = await startWitness();
    display = await startDisplay();
    app = await shownBar(display, { args: ["--verbose"] });
  });
  after(async () => {
    await cleanUp({ display, app, home: app?.home });
    await witness?.close();
  });

  test("inline scripts, eval, frames, objects, outside images and connections are refused", async () => {
    const r = await app.execAsync(
      `const base = arguments[0];
       const violations = [];
       document.addEventListener("securitypolicyviolation", (e) => violations.push(e.effectiveDirective));
       window.__ran = [];
       const script = document.createElement("script");
       script.textContent = "window.__ran.push('inline script')";
       document.head.appendChild(script);
       const handler = document.createElement("div");
       handler.setAttribute("onclick", "window.__ran.push('inline handler')");
       document.body.appendChild(handler);
       handler.click();
       handler.remove();
       const dataScript = document.createElement("script");
       dataScript.src = "data:text/javascript,window.__ran.push('data script')";
       document.head.appendChild(dataScript);
       const refused = (f) => { try { f(); return "ran"; } catch (e) { return e.name; } };
       const evals = [refused(() => eval("1")), refused(() => new Function("return 1")()), refused(() => setTimeout("window.__ran.push('timer')", 0))];
       const frame = document.createElement("iframe");
       frame.src = base + "/frame";
       document.body.appendChild(frame);
       const ownFrame = document.createElement("iframe");
       ownFrame.src = "splash.html";
       document.body.appendChild(ownFrame);
       const object = document.createElement("object");
       object.data = base + "/object";
       document.body.appendChild(object);
       ${imageProbe}
       Promise.all([
         image(base + "/pixel.png"),
         image("assets/logo.png"),
         image("data:image/svg+xml," + encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"/>')),
         fetch(base + "/fetch").then(() => "fetched", () => "refused"),
         fetch("index.html").then((res) => res.headers.get("content-security-policy")),
       ]).then(([outside, own, data, connection, header]) => setTimeout(() => {
         const framed = ownFrame.contentDocument && ownFrame.contentDocument.querySelector(".splash") !== null;
         done({ ran: window.__ran, evals, outside, own, data, connection, framed, violations, header });
       }, 1000));`,
      [witness.base],
    );
    assert.deepEqual(r.ran, [], "no page-made script ran");
    assert.deepEqual(r.evals, ["EvalError", "EvalError", "ran"], "eval and Function are refused");
    assert.equal(r.outside, "refused", "an image from an unlisted host");
    assert.equal(r.own, "loaded", "our own image");
    assert.equal(r.data, "loaded", "a data: image");
    assert.equal(r.connection, "refused", "a connection to an unlisted host");
    assert.equal(r.framed, false, "even our own page does not load in a frame");
    assert.deepEqual(witness.requests, [], "nothing reached the outside host");
    for (const directive of ["script-src", "img-src", "connect-src", "frame-src", "object-src"])
      assert.ok(r.violations.some((v) => v.startsWith(directive)), `${directive} refused something (${r.violations})`);
    assert.match(r.header, /script-src 'self' 'sha256-/);
    // The splash page's own inline script still ran: it handed over to the bar.
    assert.match(app.proc.out.stderr, /command splash_done from splash/);
  });
});

// ---- The environment and the web process --------------------------------------------------------

describe("the inspector variables without --automation", () => {
  test("neither the program nor the processes it starts honour them", async () => {
    const display = await startDisplay();
    const home = makeHome();
    const [inspector, http] = [await freePort(), await freePort()];
    const child = spawn(programPath, [], {
      env: {
        ...process.env,
        ...display.env,
        ...home.env,
        ...offlineEnv,
        WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspector}`,
        WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${http}`,
      },
      stdio: ["ignore", "ignore", "pipe"],
    });
    try {
      // A window shown with its page drawn: WebKit has started its processes by then.
      await waitFor(async () => (await display.x("xdotool", ["search", "--onlyvisible", "--pid", String(child.pid), "--name", "Zibrel Toolbar"]).catch(() => "")).trim(), {
        what: "a window shown",
        timeoutMs: 30000,
      });
      await waitFor(() => descendantsNamed(child.pid, "WebKitNetworkPr").length > 0, { what: "the network process" });
      assert.equal(await listening(inspector), false, "no inspector server");
      assert.equal(await listening(http), false, "no inspector HTTP server");
      const helpers = [...descendantsNamed(child.pid, "WebKitWebProces"), ...descendantsNamed(child.pid, "WebKitNetworkPr")];
      assert.ok(helpers.length >= 2, "the web and network processes were found");
      for (const pid of helpers) {
        const env = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
        assert.ok(!env.some((v) => v.startsWith("WEBKIT_INSPECTOR")), `process ${pid} got no inspector variable`);
      }
    } finally {
      child.kill("SIGTERM");
      await new Promise((r) => child.once("exit", r));
      home.remove();
      await display.stop();
    }
  });
});

/**
 * WebKit never starts bubblewrap inside a Docker container (it looks for /.dockerenv). To see the
 * sandbox on such a machine the program runs in a mount namespace of the same file system without
 * that file; `hide` lists more paths to hide the same way (an empty file bound over them).
 */
function namespaceWithout(hide = []) {
  const args = [];
  for (const name of readdirSync("/")) {
    if (name === ".dockerenv") continue;
    const path = `/${name}`;
    const st = lstatSync(path);
    if (st.isSymbolicLink()) args.push("--symlink", readlinkSync(path), path);
    else if (st.isDirectory()) args.push("--dev-bind", path, path);
    else args.push("--ro-bind", path, path);
  }
  for (const path of hide) args.push("--ro-bind", "/dev/null", path);
  return ["bwrap", [...args, "--"]];
}

function bubblewrapWorks() {
  return new Promise((resolve) => {
    const p = spawn("bwrap", ["--ro-bind", "/", "/", "--unshare-pid", "--unshare-net", "--die-with-parent", "/bin/true"], {
      stdio: "ignore",
    });
    p.once("error", () => resolve(false));
    p.once("exit", (code) => resolve(code === 0));
  });
}

/** The program started in a namespace of `namespaceWithout(hide)` (or directly), with WebDriver. */
class WrappedApp extends App {
  constructor(display, wrap) {
    super(display, { args: ["--verbose"] });
    this.wrap = wrap;
  }
  async start() {
    this.startedAt = Date.now();
    this.inspectorPort = await freePort();
    this.env = { ...process.env, ...this.display.env, ...this.homeInfo.env, ...offlineEnv };
    this.env.WEBKIT_INSPECTOR_SERVER = `127.0.0.1:${this.inspectorPort}`;
    const [cmd, args] = this.wrap ? this.wrap : [programPath, []];
    const child = spawn(cmd, [...args, ...(this.wrap ? [programPath] : []), "--automation", ...this.args], {
      env: this.env,
      cwd: this.home,
      stdio: ["ignore", "pipe", "pipe"],
    });
    const out = { stdout: "", stderr: "" };
    child.stdout.on("data", (d) => (out.stdout += d));
    child.stderr.on("data", (d) => (out.stderr += d));
    this.proc = { child, out, exited: new Promise((r) => child.on("exit", (code, signal) => r({ code, signal }))) };
    this.pid = child.pid;
    await this.connect();
    return this;
  }
}

describe("the web process sandbox", () => {
  test("the web process runs in namespaces of its own where the machine allows it", async (t) => {
    if (!(await bubblewrapWorks())) return t.skip("bubblewrap cannot create namespaces on this machine");
    const display = await startDisplay();
    const app = new WrappedApp(display, existsSync("/.dockerenv") ? namespaceWithout() : null);
    try {
      await app.start();
      await app.use("index.html");
      assert.deepEqual((await app.invoke("get_config")).ok, true, "the page works inside the sandbox");
      assert.doesNotMatch(app.proc.out.stderr, /sandbox off/);
      const [web] = await waitFor(() => descendantsNamed(app.pid, "WebKitWebProces"), { what: "the web process" });
      const host = app.wrap ? descendantsNamed(app.pid, "zibrel-toolbar")[0] : app.pid;
      for (const ns of ["pid", "net", "uts"])
        assert.notEqual(readlinkSync(`/proc/${web}/ns/${ns}`), readlinkSync(`/proc/${host}/ns/${ns}`), `${ns} namespace`);
      const status = readFileSync(`/proc/${web}/status`, "utf8");
      assert.match(status, /^Seccomp:\s+2$/m, "a system call filter is on");
      assert.match(status, /^NSpid:\s+\d+\s+\d+/m, "it has a pid of its own namespace");
    } finally {
      await cleanUp({ display, app, home: app.home });
    }
  });

  test("without bubblewrap the program starts anyway and says so in one line", async (t) => {
    if (!(await bubblewrapWorks())) return t.skip("cannot hide bubblewrap without it");
    const display = await startDisplay();
    const app = new WrappedApp(display, namespaceWithout(["/usr/bin/bwrap"]));
    try {
      await app.start();
      await app.use("index.html");
      assert.deepEqual((await app.invoke("get_config")).ok, true);
      const lines = app.proc.out.stderr.split("\n").filter((l) => l.includes("sandbox"));
      assert.deepEqual(lines, ["zibrel-toolbar: web process sandbox off: bubblewrap is not installed"]);
    } finally {
      await cleanUp({ display, app, home: app.home });
    }
  });
});

describe("a person who asked for the sandbox", () => {
  test("--require-sandbox where the sandbox cannot run: the program refuses to start and says why", async (t) => {
    // Inside a container WebKit starts no sandbox at all; elsewhere bubblewrap is hidden.
    const wrap = existsSync("/.dockerenv") ? null : (await bubblewrapWorks()) ? namespaceWithout(["/usr/bin/bwrap"]) : undefined;
    if (wrap === undefined) return t.skip("cannot make the sandbox unavailable on this machine");
    const display = await startDisplay();
    const home = makeHome();
    try {
      for (const how of [{ args: ["--require-sandbox"], env: {} }, { args: [], env: { ZB_REQUIRE_SANDBOX: "1" } }]) {
        const [cmd, args] = wrap ? [wrap[0], [...wrap[1], programPath]] : [programPath, []];
        const child = spawn(cmd, [...args, ...how.args], {
          env: { ...process.env, ...display.env, ...home.env, ...offlineEnv, ...how.env },
          stdio: ["ignore", "ignore", "pipe"],
        });
        let stderr = "";
        child.stderr.on("data", (d) => (stderr += d));
        const code = await new Promise((r) => child.once("exit", (c) => r(c)));
        assert.equal(code, 1, JSON.stringify(how));
        assert.match(stderr, /^zibrel-toolbar: the web process sandbox cannot run here \((inside a container|bubblewrap is not installed)\); not starting without it$/m);
        assert.doesNotMatch(stderr, /started/, "no window, no tray");
      }
    } finally {
      home.remove();
      await display.stop();
    }
  });
});

describe("what the views offer a page", () => {
  let display, app;
  before(async () => {
    display = await startDisplay();
    app = await shownBar(display);
  });
  after(() => cleanUp({ display, app, home: app?.home }));

  test("no WebGL, no Web Audio, no camera or microphone", async () => {
    const r = await app.exec(
      `const canvas = document.createElement("canvas");
       return {
         webgl: canvas.getContext("webgl") === null && canvas.getContext("webgl2") === null,
         audio: typeof window.AudioContext === "undefined" && typeof window.webkitAudioContext === "undefined",
         capture: !(navigator.mediaDevices && navigator.mediaDevices.getUserMedia),
       };`,
    );
    assert.deepEqual(r, { webgl: true, audio: true, capture: true });
  });
});

describe("a web process that keeps dying", () => {
  let display, app;
  before(async () => {
    display = await startDisplay();
    app = await shownBar(display);
  });
  after(() => cleanUp({ display, app, home: app?.home }));

  test("is reloaded after a growing delay, and the page works again", async () => {
    // Each death comes right after the reload of the one before; the delays are 0, 1, 2, 4 s.
    const waits = [];
    for (let death = 0; death < 4; death++) {
      const [victim] = await waitFor(() => descendantsNamed(app.pid, "WebKitWebProces"), { what: "a web process" });
      const killedAt = Date.now();
      process.kill(victim, "SIGKILL");
      await waitFor(() => descendantsNamed(app.pid, "WebKitWebProces").some((p) => p !== victim), {
        what: "a new web process",
        timeoutMs: 30000,
      });
      // WebDriver drops its session when a page crashes; open a new one on the same program.
      await app.connect();
      await waitFor(() => app.use("index.html").then(() => true, () => false), { what: "the page's view", timeoutMs: 30000 });
      // When the page's new document began, as the page itself tells.
      const origin = await waitFor(
        () => app.exec(`return document.readyState === "complete" && window.hostBridge ? performance.timeOrigin : null`).catch(() => null),
        { what: "the reloaded page", timeoutMs: 30000 },
      );
      waits.push(origin - killedAt);
    }
    assert.ok(waits[3] >= 3500, `the fourth reload waited ${waits[3]} ms (all: ${waits})`);
    assert.ok(waits[2] >= 1500, `the third reload waited ${waits[2]} ms (all: ${waits})`);
    assert.match(app.proc.out.stderr, /reloading the page of main in 4000 ms/);
    assert.deepEqual((await app.invoke("get_config")).ok, true);
  });
});

// ---- Window places and keep-above -----------------------------------------------------------------

describe("window places beyond the X11 range and keep-above changed from outside", () => {
  let display, app;
  before(async () => {
    display = await startDisplay();
    app = await shownBar(display);
    await app.pastStartupFallback();
  });
  after(() => cleanUp({ display, app, home: app?.home }));

  test("a place beyond the coordinate range is held at its limit, not wrapped to the other side", async (t) => {
    // The window manager keeps a tenth of a window on screen, so a place far off one edge ends at
    // that edge; a coordinate wrapped to the other side ends at the other edge.
    const cases = [
      { place: { x: 40000, y: 300 }, side: (w) => w.x > 960 && w.y === 300, what: "at the right edge" },
      { place: { x: 1e300, y: 200 }, side: (w) => w.x > 960 && w.y === 200, what: "at the right edge" },
      { place: { x: -40000, y: 300 }, side: (w) => w.x < 0 && w.y === 300, what: "at the left edge" },
      { place: { x: 300, y: 40000 }, side: (w) => w.y > 540 && w.x === 300, what: "at the bottom edge" },
      { place: { x: 300, y: -1e300 }, side: (w) => w.y < 0 && w.x === 300, what: "at the top edge" },
    ];
    for (const { place, side, what } of cases) {
      await t.test(`restore_bar at (${place.x}, ${place.y}) ends ${what}`, async () => {
        assert.deepEqual(await app.invoke("restore_bar", { x: 500, y: 500 }), { ok: true, value: null });
        await waitFor(async () => (await app.window("main"))?.x === 500, { what: "the bar at (500, 500)" });
        assert.deepEqual(await app.invoke("restore_bar", place), { ok: true, value: null });
        let last;
        await waitFor(async () => side((last = await app.window("main"))), { what, timeoutMs: 8000 }).catch(() =>
          assert.fail(`the bar went to (${last?.x}, ${last?.y})`),
        );
      });
    }
    assert.deepEqual(await app.invoke("restore_bar", { x: 0, y: 0 }), { ok: true, value: null });
  });

  test("toggle_always_on_top starts from the window manager's state, not from the last request", async () => {
    const bar = await app.window("main");
    const above = async () => /_NET_WM_STATE_ABOVE/.test(await app.netWmState(bar.id));
    assert.equal(await above(), true);
    // Another program takes keep-above away through the window manager.
    await display.x("wmctrl", ["-i", "-r", bar.id, "-b", "remove,above"]);
    await waitFor(async () => !(await above()), { what: "keep-above removed from outside" });
    assert.deepEqual(await app.invoke("toggle_always_on_top"), { ok: true, value: true }, "the toggle turns it back on");
    await waitFor(above, { what: "keep-above set again" });
    // And the other way: turned off by the page, put back on from outside.
    assert.deepEqual(await app.invoke("toggle_always_on_top"), { ok: true, value: false });
    await waitFor(async () => !(await above()), { what: "keep-above removed by the toggle" });
    await display.x("wmctrl", ["-i", "-r", bar.id, "-b", "add,above"]);
    await waitFor(above, { what: "keep-above added from outside" });
    assert.deepEqual(await app.invoke("toggle_always_on_top"), { ok: true, value: false }, "the toggle turns it off");
    await waitFor(async () => !(await above()), { what: "keep-above removed again" });
  });
});
