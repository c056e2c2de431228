// End-to-end harness: a virtual display with a window manager, the real program in a
// temporary home, and WebKitWebDriver attached to it. Tests observe the world (X windows,
// files, started programs, HTTP requests), never the program's internals.
import { spawn, execFile } from "node:child_process";
import { mkdtempSync, mkdirSync, existsSync, rmSync, writeFileSync, chmodSync, readFileSync, readdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve, dirname } from "node:path";
import { createServer } from "node:net";
import { promisify } from "node:util";
import { fileURLToPath } from "node:url";

const execFileP = promisify(execFile);
const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, "../../..");
export const programPath = process.env.ZB_BIN || join(repoRoot, "build", "zibrel-toolbar");
export const artifactsDir = process.env.ZB_ARTIFACTS || join(repoRoot, "artifacts");

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function freePort() {
  return new Promise((resolveP, reject) => {
    const srv = createServer();
    srv.unref();
    srv.on("error", reject);
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => resolveP(port));
    });
  });
}

/** Polls `fn` until it returns a truthy value or `timeoutMs` passes; returns the value. */
export async function waitFor(fn, { timeoutMs = 10000, intervalMs = 50, what = "condition" } = {}) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      last = await fn();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (last: ${last})`);
    await sleep(intervalMs);
  }
}

function startProcess(cmd, args, opts = {}) {
  const child = spawn(cmd, args, { stdio: ["ignore", "pipe", "pipe"], ...opts });
  const out = { stdout: "", stderr: "" };
  child.stdout.on("data", (d) => (out.stdout += d));
  child.stderr.on("data", (d) => (out.stderr += d));
  const exited = new Promise((r) => child.on("exit", (code, signal) => r({ code, signal })));
  return { child, out, exited };
}

async function stopProcess(p, signal = "SIGTERM") {
  if (!p || p.child.exitCode !== null || p.child.signalCode !== null) return;
  p.child.kill(signal);
  const timer = setTimeout(() => p.child.kill("SIGKILL"), 3000);
  await p.exited;
  clearTimeout(timer);
}

/** The window managers a Display can run; ZB_WM chooses one for every display of a run. */
export const WINDOW_MANAGERS = ["openbox", "mutter", "mutter-wayland", "xfwm4", "kwin"];
export const windowManager = process.env.ZB_WM || "openbox";
if (!WINDOW_MANAGERS.includes(windowManager)) throw new Error(`ZB_WM=${windowManager}: not one of ${WINDOW_MANAGERS.join(", ")}`);

// How each window manager is started on an X server of its own. The window managers of full
// desktops write their settings and caches in the home: each gets a temporary one.
const X11_WINDOW_MANAGERS = {
  openbox: ["openbox", ["--sm-disable"]],
  mutter: ["mutter", ["--x11", "--replace", "--sm-disable"]],
  xfwm4: ["xfwm4", ["--replace", "--sm-client-disable"]],
  kwin: ["kwin_x11", ["--replace"]],
};

/** The X display whose lock file names `pid` or a child of it (XWayland started by a compositor). */
function xDisplayOf(pid) {
  for (const name of readdirSync("/tmp")) {
    const m = /^\.X(\d+)-lock$/.exec(name);
    if (!m) continue;
    let owner;
    try {
      owner = Number(readFileSync(join("/tmp", name), "utf8").trim());
    } catch {
      continue;
    }
    if (owner === pid) return m[1];
    try {
      const stat = readFileSync(`/proc/${owner}/stat`, "utf8");
      // The parent's pid is the second field after the command name, which may hold blanks.
      if (Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]) === pid) return m[1];
    } catch {
      /* ended meanwhile */
    }
  }
  return null;
}

/**
 * An X display with a window manager and a private session bus, one per test file: Xvfb with
 * openbox by default, or the window manager `wm` names (ZB_WM for the whole run). "mutter-wayland"
 * is a headless Wayland session of mutter's, its X clients served by the XWayland it starts, as
 * in a GNOME Wayland session: the tests and the program reach it through DISPLAY and XAUTHORITY.
 */
export class Display {
  constructor({ width = 1920, height = 1080, tray = false, wm = windowManager } = {}) {
    this.width = width;
    this.height = height;
    this.wantTray = tray;
    this.wm = wm;
    this.procs = [];
  }

  async start() {
    this.wmHome = mkdtempSync(join(tmpdir(), "zb-wm-"));
    const runtime = join(this.wmHome, "run");
    mkdirSync(runtime, { mode: 0o700 });
    const wmEnv = () => ({
      ...process.env,
      ...this.env,
      HOME: this.wmHome,
      XDG_CONFIG_HOME: join(this.wmHome, ".config"),
      XDG_CACHE_HOME: join(this.wmHome, ".cache"),
      XDG_DATA_HOME: join(this.wmHome, ".local/share"),
      XDG_RUNTIME_DIR: runtime,
    });
    if (this.wm === "mutter-wayland") await this.startMutterWayland(wmEnv, runtime);
    else await this.startX11(wmEnv);
    if (this.wantTray) {
      const tray = startProcess("trayer", ["--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "120", "--height", "32"], {
        env: { ...process.env, ...this.env },
      });
      this.procs.push(tray);
      await waitFor(async () => (await this.x("xdotool", ["search", "--class", "trayer"])).trim(), { what: "trayer", timeoutMs: 30000 });
    }
    return this;
  }

  async startBus(env) {
    const bus = startProcess("dbus-daemon", ["--session", "--nofork", "--print-address=1"], { env });
    this.procs.push(bus);
    return waitFor(() => bus.out.stdout.split("\n")[0].trim(), { what: "session bus", timeoutMs: 30000 });
  }

  async startX11(wmEnv) {
    let n = 90 + Math.floor(Math.random() * 400);
    while (existsSync(`/tmp/.X11-unix/X${n}`) || existsSync(`/tmp/.X${n}-lock`)) n++;
    this.name = `:${n}`;
    const xvfb = startProcess("Xvfb", [this.name, "-screen", "0", `${this.width}x${this.height}x24`, "-nolisten", "tcp"]);
    this.procs.push(xvfb);
    await waitFor(() => existsSync(`/tmp/.X11-unix/X${n}`), { what: "Xvfb", timeoutMs: 30000 });
    this.env = { DISPLAY: this.name };
    // The socket appears before the server accepts clients; wait until it answers.
    await waitFor(async () => (await this.x("xprop", ["-root", "-len", "0"]).catch(() => null)) !== null, {
      what: "Xvfb answering",
      timeoutMs: 30000,
    });
    this.env.DBUS_SESSION_BUS_ADDRESS = await this.startBus({ ...process.env, ...this.env });
    const [cmd, args] = X11_WINDOW_MANAGERS[this.wm];
    // openbox now and then gives up on a display that has only just started: start it again.
    for (let attempt = 1; ; attempt++) {
      const wm = startProcess(cmd, args, { env: wmEnv() });
      this.procs.push(wm);
      const ready = await waitFor(
        async () => (wm.child.exitCode !== null ? "exited" : (await this.wmName()) ? "ready" : null),
        { what: `the window manager ${cmd}`, timeoutMs: 30000 },
      );
      if (ready === "ready") break;
      if (attempt === 3) throw new Error(`${cmd} would not start: ${wm.out.stderr}`);
      await sleep(500);
    }
  }

  async startMutterWayland(wmEnv, runtime) {
    this.env = {};
    const busEnv = wmEnv();
    delete busEnv.DISPLAY;
    delete busEnv.WAYLAND_DISPLAY;
    this.env.DBUS_SESSION_BUS_ADDRESS = await this.startBus(busEnv);
    const env = wmEnv();
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const mutter = startProcess("mutter", ["--headless", "--wayland", "--virtual-monitor", `${this.width}x${this.height}`], { env });
    this.procs.push(mutter);
    // mutter takes the first free display number for its XWayland and writes the cookie in the
    // runtime directory.
    const n = await waitFor(() => (mutter.child.exitCode !== null ? "exited" : xDisplayOf(mutter.child.pid)), {
      what: "mutter's XWayland display",
      timeoutMs: 30000,
    });
    if (n === "exited") throw new Error(`mutter ended: ${mutter.out.stderr.slice(-2000)}`);
    const auth = await waitFor(() => readdirSync(runtime).find((f) => f.startsWith(".mutter-Xwaylandauth.")), {
      what: "mutter's XWayland cookie",
      timeoutMs: 30000,
    });
    this.name = `:${n}`;
    this.env.DISPLAY = this.name;
    this.env.XAUTHORITY = join(runtime, auth);
    this.wayland = join(runtime, "wayland-0");
    await waitFor(async () => (mutter.child.exitCode !== null ? "exited" : (await this.wmName()) ? "ready" : null), {
      what: "mutter managing X windows",
      timeoutMs: 30000,
    }).then((r) => {
      if (r === "exited") throw new Error(`mutter ended: ${mutter.out.stderr.slice(-2000)}`);
    });
  }

  /** The running window manager's own name (_NET_WM_NAME of its check window), or null. */
  async wmName() {
    const check = await this.x("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"]).catch(() => "");
    const id = (check.match(/window id # (0x[0-9a-f]+)/i) || [])[1];
    if (!id) return null;
    const name = await this.x("xprop", ["-id", id, "_NET_WM_NAME"]).catch(() => "");
    return (name.match(/= "(.*)"/) || [])[1] || null;
  }

  async stop() {
    for (const p of this.procs.reverse()) await stopProcess(p);
    if (this.wmHome) rmSync(this.wmHome, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
  }

  /** Runs an X tool against this display; answers its standard output. */
  async x(cmd, args) {
    const { stdout } = await execFileP(cmd, args, { env: { ...process.env, ...this.env } });
    return stdout;
  }

  async screenshot(name) {
    mkdirSync(artifactsDir, { recursive: true });
    const file = join(artifactsDir, name);
    await this.x("import", ["-window", "root", file]);
    return file;
  }
}

/** Keeps the program's traffic on this machine: the page's fetches and images and the host's
 *  HTTP client go through a proxy address where nothing listens, except loopback, where the
 *  tests' own servers run. Tests may override any of these. */
export const offlineEnv = {
  http_proxy: "http://127.0.0.1:9",
  https_proxy: "http://127.0.0.1:9",
  HTTP_PROXY: "http://127.0.0.1:9",
  HTTPS_PROXY: "http://127.0.0.1:9",
  all_proxy: "http://127.0.0.1:9",
  no_proxy: "127.0.0.1,localhost,::1",
  NO_PROXY: "127.0.0.1,localhost,::1",
  ZB_WEATHER_BASE: "http://127.0.0.1:9",
  ZB_WEATHER_FALLBACK_BASE: "http://127.0.0.1:9",
  ZB_FAVICON_BASE: "http://127.0.0.1:9",
  ZB_SUGGEST_BASE: "http://127.0.0.1:9",
};

/** A temporary home with its XDG directories. */
export function makeHome() {
  const home = mkdtempSync(join(tmpdir(), "zb-home-"));
  const dirs = {
    HOME: home,
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CACHE_HOME: join(home, ".cache"),
    XDG_RUNTIME_DIR: join(home, "run"),
  };
  for (const d of Object.values(dirs)) mkdirSync(d, { recursive: true });
  chmodSync(dirs.XDG_RUNTIME_DIR, 0o700);
  // WebKit's helpers may still be writing their caches as the program ends: retry, never throw.
  const remove = () => {
    try {
      rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    } catch {
      /* left for the system's temporary-file cleaning */
    }
  };
  return { home, env: dirs, remove };
}

/** A directory of stand-in programs put first on PATH; each records its arguments. */
export function makeStandIns(home, names) {
  const dir = join(home, "standins");
  const log = join(home, "standins.log");
  mkdirSync(dir, { recursive: true });
  for (const name of names) {
    const file = join(dir, name);
    writeFileSync(file, `#!/bin/sh\nprintf '%s\\t%s\\n' "${name}" "$*" >> '${log}'\n`);
    chmodSync(file, 0o755);
  }
  return {
    dir,
    log,
    calls: () => (existsSync(log) ? readFileSync(log, "utf8").split("\n").filter(Boolean).map((l) => l.split("\t")) : []),
  };
}

/** The real program under test, attached to WebKitWebDriver. */
export class App {
  constructor(display, { home, env = {}, args = [], scale, program = programPath } = {}) {
    this.display = display;
    this.program = program;
    this.homeInfo = home || makeHome();
    this.extraEnv = env;
    this.args = args;
    this.scale = scale;
  }

  get home() {
    return this.homeInfo.home;
  }
  get xdg() {
    return this.homeInfo.env;
  }

  async start() {
    this.startedAt = Date.now();
    const inspectorPort = await freePort();
    const env = {
      ...process.env,
      ...this.display.env,
      ...this.homeInfo.env,
      WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}`,
      ...offlineEnv,
      // A desktop that asks for no language, whatever the machine's: the bar's first start is
      // then in French. A suite names a desktop language in its own environment.
      LANG: "C.UTF-8",
      LANGUAGE: "",
      LC_ALL: "",
      LC_MESSAGES: "",
      ...this.extraEnv,
    };
    // The X11 suites keep the program off any Wayland session the tests themselves run in.
    if (!this.display.env.WAYLAND_DISPLAY) delete env.WAYLAND_DISPLAY;
    if (this.scale) env.GDK_SCALE = String(this.scale);
    // A display may run its clients as a user of its own (see sway.mjs).
    this.proc = startProcess(this.program, ["--automation", ...this.args], { env, cwd: this.home, ...this.display.spawnAs });
    this.pid = this.proc.child.pid;
    this.env = env;
    this.inspectorPort = inspectorPort;
    await this.connect();
    return this;
  }

  /** Attaches a fresh WebKitWebDriver to the running program (again after WebDriver dropped
   *  its session, e.g. when a page crashed) and opens a session. */
  async connect() {
    if (this.driver) await stopProcess(this.driver);
    const driverPort = await freePort();
    this.driver = startProcess("WebKitWebDriver", [`--port=${driverPort}`, `--target=127.0.0.1:${this.inspectorPort}`], {
      env: this.env,
    });
    this.base = `http://127.0.0.1:${driverPort}`;
    await waitFor(async () => (await fetch(`${this.base}/status`)).ok, { what: "WebKitWebDriver", timeoutMs: 15000 });
    // The program opens its inspector server during start-up; retry until it accepts a session.
    const session = await waitFor(
      async () => {
        const r = await this.wd("POST", "/session", { capabilities: { alwaysMatch: {} } }, false);
        return r && r.sessionId ? r : null;
      },
      { what: "a WebDriver session", timeoutMs: 20000, intervalMs: 200 },
    );
    this.session = session.sessionId;
  }

  /** A raw WebDriver call; throws on a WebDriver error unless `strict` is false. */
  async wd(method, path, body, strict = true) {
    const url = path.startsWith("/session/") || path === "/session" ? `${this.base}${path}` : `${this.base}/session/${this.session}${path}`;
    let res;
    try {
      res = await fetch(url, {
        method,
        headers: { "content-type": "application/json" },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
    } catch (e) {
      if (strict) throw e;
      return null;
    }
    const json = await res.json().catch(() => ({}));
    if (!res.ok) {
      if (!strict) return null;
      // A session gone under the test: say how the program stands, and what it said last.
      const gone = json.value && json.value.error === "invalid session id" && this.proc
        ? ` (program ${this.proc.child.exitCode === null ? "running" : `exited with ${this.proc.child.exitCode ?? this.proc.child.signalCode}`}; its log ends: ${this.proc.out.stderr.slice(-1500)})`
        : "";
      throw new Error(`WebDriver ${method} ${path}: ${JSON.stringify(json.value)}${gone}`);
    }
    return json.value;
  }

  async handles() {
    return this.wd("GET", "/window/handles");
  }

  async switchTo(handle) {
    await this.wd("POST", "/window", { handle });
  }

  /**
   * Switches to the view whose document path ends with `page` ("index.html" or "splash.html").
   * The splash's view goes away at its hand-over, possibly between the listing and the switch or
   * the address read: a view gone meanwhile is skipped and the listing read again.
   */
  async use(page, timeoutMs = 15000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      for (const h of await this.handles()) {
        let url;
        try {
          await this.switchTo(h);
          url = await this.wd("GET", "/url");
        } catch {
          continue;
        }
        if (url.endsWith(page)) return h;
      }
      if (Date.now() > deadline) throw new Error(`no view shows ${page}`);
      await sleep(100);
    }
  }

  /** Runs a function body in the current page; `args` are passed as `arguments`. */
  async exec(script, args = []) {
    return this.wd("POST", "/execute/sync", { script, args });
  }

  /** Runs an asynchronous body; it calls `done(value)` (the last argument) to finish. */
  async execAsync(script, args = []) {
    return this.wd("POST", "/execute/async", {
      script: `const done = arguments[arguments.length - 1]; ${script}`,
      args,
    });
  }

  /**
   * Waits until the start-up fall-back timer (20 s after start, plus a margin for a loaded
   * machine) has shown the bar and put it on top again: a test of those states that ran
   * across it would see them change under it.
   */
  async pastStartupFallback() {
    const wait = this.startedAt + 23000 - Date.now();
    if (wait > 0) await sleep(wait);
  }

  /** Calls a host command through the page's bridge: {ok, value} or {ok:false, error}. */
  async invoke(command, args) {
    return this.execAsync(
      `window.hostBridge.invoke(arguments[0], arguments[1] === null ? undefined : arguments[1])
         .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error }));`,
      [command, args === undefined ? null : args],
    );
  }

  /** Calls a window operation of the bridge's window handle. */
  async windowOp(op, ...args) {
    return this.execAsync(
      `const w = window.hostBridge.currentWindow();
       w[arguments[0]](...arguments[1]).then((value) => done({ ok: true, value }), (error) => done({ ok: false, error }));`,
      [op, args],
    );
  }

  /** X windows of this process: [{id, name, mapped, x, y, width, height}]. */
  async windows() {
    let ids = [];
    try {
      ids = (await this.display.x("xdotool", ["search", "--all", "--pid", String(this.pid), "--name", "Zibrel Toolbar"]))
        .split("\n")
        .filter(Boolean);
    } catch {
      return [];
    }
    const out = [];
    for (const id of ids) {
      try {
        out.push(await xWindowInfo(this.display, id));
      } catch {
        /* gone meanwhile */
      }
    }
    return out;
  }

  /** The bar and splash X windows, told apart by their window role. */
  async window(label) {
    const all = await this.windows();
    for (const w of all) {
      const role = await this.display.x("xprop", ["-id", w.id, "WM_WINDOW_ROLE"]).catch(() => "");
      if (role.includes(`"${label}"`)) return w;
    }
    return null;
  }

  async netWmState(id) {
    return this.display.x("xprop", ["-id", id, "_NET_WM_STATE"]).catch(() => "");
  }

  alive() {
    return this.proc && this.proc.child.exitCode === null && this.proc.child.signalCode === null;
  }

  async exited(timeoutMs = 10000) {
    let timer;
    const timeout = new Promise((_, rej) => (timer = setTimeout(() => rej(new Error("program did not exit")), timeoutMs)));
    try {
      return await Promise.race([this.proc.exited, timeout]);
    } finally {
      clearTimeout(timer);
    }
  }

  async stop({ keepHome = false } = {}) {
    if (this.session) await this.wd("DELETE", `/session/${this.session}`, undefined, false).catch(() => {});
    await stopProcess(this.driver);
    await stopProcess(this.proc);
    if (!keepHome) this.homeInfo.remove();
  }
}

/** Geometry and map state of one X window, in root coordinates. */
export async function xWindowInfo(display, id) {
  const info = await display.x("xwininfo", ["-id", id]);
  const num = (re) => Number((info.match(re) || [])[1]);
  return {
    id,
    mapped: /Map State: IsViewable/.test(info),
    x: num(/Absolute upper-left X:\s+(-?\d+)/),
    y: num(/Absolute upper-left Y:\s+(-?\d+)/),
    width: num(/Width:\s+(\d+)/),
    height: num(/Height:\s+(\d+)/),
  };
}

/** A stand-in default browser for http and https in the home's XDG directories; it records
 *  every URL it is asked to open. Pass `home.env` to the App so GIO finds it. */
export function makeStandInBrowser(homeInfo) {
  const { env } = homeInfo;
  const log = join(homeInfo.home, "browser.log");
  const script = join(homeInfo.home, "standin-browser");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  chmodSync(script, 0o755);
  const apps = join(env.XDG_DATA_HOME, "applications");
  mkdirSync(apps, { recursive: true });
  writeFileSync(
    join(apps, "zb-standin-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=Stand-in browser\nExec=${script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n`,
  );
  writeFileSync(
    join(env.XDG_CONFIG_HOME, "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/https=zb-standin-browser.desktop\nx-scheme-handler/http=zb-standin-browser.desktop\n",
  );
  return { log, urls: () => (existsSync(log) ? readFileSync(log, "utf8").split("\n").filter(Boolean) : []) };
}
