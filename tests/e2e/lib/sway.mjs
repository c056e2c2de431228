// A headless Wayland compositor with layer-shell (sway, software rendering) for the suites of the
// program's native Wayland windows. sway will not run as root, so under root (as in CI) the
// compositor, its clients and the program run as an unprivileged user of their own, with their
// own runtime directory; WebKitWebDriver, which only talks TCP to the program, stays as is.
import { spawn, execFile, execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, writeFileSync, chmodSync, chownSync, copyFileSync, readdirSync, rmSync, lstatSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname, basename } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { artifactsDir, waitFor } from "./harness.mjs";

const execFileP = promisify(execFile);
const USER = "zb-wayland";
const here = dirname(fileURLToPath(import.meta.url));

/** The uid and gid to run the session as: our own, or under root a user made for it. */
function sessionUser() {
  if (process.getuid() !== 0) return null;
  try {
    execFileSync("id", ["-u", USER], { stdio: "ignore" });
  } catch {
    execFileSync("useradd", ["--system", "--no-create-home", "--shell", "/usr/sbin/nologin", USER]);
  }
  const uid = Number(execFileSync("id", ["-u", USER]).toString());
  const gid = Number(execFileSync("id", ["-g", USER]).toString());
  return { uid, gid };
}

/** Gives a directory tree to the session's user. */
export function giveTo(user, path) {
  if (!user) return;
  chownSync(path, user.uid, user.gid);
  if (lstatSync(path).isDirectory()) for (const name of readdirSync(path)) giveTo(user, join(path, name));
}

export class SwaySession {
  constructor({ width = 1920, height = 1080, background = "#204080" } = {}) {
    this.width = width;
    this.height = height;
    this.background = background;
    this.procs = [];
  }

  /** spawn() options that run a child as the session's user. */
  get spawnAs() {
    return this.user ? { uid: this.user.uid, gid: this.user.gid } : {};
  }

  async start() {
    this.user = sessionUser();
    this.dir = mkdtempSync(join(tmpdir(), "zb-sway-"));
    chmodSync(this.dir, 0o755);
    const runtime = join(this.dir, "run");
    mkdirSync(runtime, { mode: 0o700 });
    const home = join(this.dir, "home");
    mkdirSync(home);
    const config = join(this.dir, "config");
    // One output of a known size, a plain background to tell the bar from, and no bar of sway's own.
    writeFileSync(
      config,
      `output HEADLESS-1 mode ${this.width}x${this.height} position 0 0 bg ${this.background} solid_color\n` +
        "default_border none\nfocus_on_window_activation none\nxwayland disable\n",
    );
    giveTo(this.user, this.dir);
    this.env = {
      PATH: process.env.PATH,
      HOME: home,
      XDG_RUNTIME_DIR: runtime,
      WLR_BACKENDS: "headless",
      WLR_LIBINPUT_NO_DEVICES: "1",
      WLR_RENDERER: "pixman",
    };
    const sway = this.spawn("sway", ["-c", config]);
    // A full path: the program gets a runtime directory of its own in its temporary home.
    const socket = await waitFor(() => readdirSync(runtime).find((f) => /^wayland-\d+$/.test(f)), {
      what: "sway's Wayland socket",
      timeoutMs: 20000,
    });
    this.env.WAYLAND_DISPLAY = join(runtime, socket);
    this.env.SWAYSOCK = await waitFor(() => readdirSync(runtime).find((f) => f.startsWith("sway-ipc.")), {
      what: "sway's IPC socket",
      timeoutMs: 20000,
    }).then((name) => join(runtime, name));
    await waitFor(async () => (await this.swaymsg(["-t", "get_outputs"]).catch(() => null))?.length > 0, {
      what: "sway answering",
      timeoutMs: 20000,
    });
    if (sway.child.exitCode !== null) throw new Error(`sway ended: ${sway.out.stderr}`);
    const bus = this.spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"]);
    this.env.DBUS_SESSION_BUS_ADDRESS = await waitFor(() => bus.out.stdout.split("\n")[0].trim(), { what: "session bus", timeoutMs: 20000 });
    return this;
  }

  /** Starts a program in the session as its user; output kept, stopped with the session. */
  spawn(cmd, args, env = {}) {
    const child = spawn(cmd, args, { stdio: ["pipe", "pipe", "pipe"], cwd: this.dir, env: { ...this.env, ...env }, ...this.spawnAs });
    const out = { stdout: "", stderr: "" };
    child.stdout.on("data", (d) => (out.stdout += d));
    child.stderr.on("data", (d) => (out.stderr += d));
    const exited = new Promise((r) => child.on("exit", (code, signal) => r({ code, signal })));
    const proc = { child, out, exited };
    this.procs.push(proc);
    return proc;
  }

  async stop() {
    for (const p of this.procs.reverse()) {
      if (p.child.exitCode !== null || p.child.signalCode !== null) continue;
      p.child.kill("SIGTERM");
      const timer = setTimeout(() => p.child.kill("SIGKILL"), 3000);
      await p.exited;
      clearTimeout(timer);
    }
    if (this.dir) rmSync(this.dir, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
  }

  /** Runs a tool in the session as its user; answers its standard output. */
  async x(cmd, args) {
    const { stdout } = await execFileP(cmd, args, { env: this.env, cwd: this.dir, ...this.spawnAs });
    return stdout;
  }

  /** A virtual pointer and keyboard in the session (see virtual_input.py): `send("move 10 20")`,
   *  "down", "up", "key 30". */
  async input() {
    const proc = this.spawn("python3", [this.own(join(here, "virtual_input.py")), String(this.width), String(this.height)]);
    proc.child.stdin.setDefaultEncoding("utf8");
    let answered = 0;
    const answers = () => proc.out.stdout.split("\n").filter((l) => l === "ok").length;
    const next = async (what) => {
      answered++;
      await waitFor(() => answers() >= answered || proc.child.exitCode !== null, { what, timeoutMs: 5000 });
      if (answers() < answered) throw new Error(`virtual input: ${proc.out.stderr}`);
    };
    await next("the virtual pointer");
    return {
      send: async (command) => {
        proc.child.stdin.write(command + "\n");
        await next(`the pointer's ${command}`);
      },
      close: () => proc.child.stdin.end(),
    };
  }

  async swaymsg(args) {
    return JSON.parse(await this.x("swaymsg", ["--raw", ...args]));
  }

  /** The screen as the compositor shows it (layer surfaces included); a copy goes to artifacts/,
   *  the file answered is the session's own, which its user can read wherever the checkout is. */
  async screenshot(name) {
    const own = join(this.dir, name);
    await this.x("grim", ["-t", "png", own]);
    mkdirSync(artifactsDir, { recursive: true });
    copyFileSync(own, join(artifactsDir, name));
    return own;
  }

  /** A copy of `file` in the session's directory, for its user to run or read: the checkout may
   *  lie where only its owner can reach (root's home in CI). */
  own(file) {
    const copy = join(this.dir, basename(file));
    copyFileSync(file, copy);
    chmodSync(copy, 0o755);
    return copy;
  }

  /** The name (title) of the window sway gives the keyboard to, or null: the head of each focus
   *  list from the root down. No node is marked focused while a layer surface (the bar) holds
   *  the keyboard, yet the lists still say which window has it next. */
  async focused() {
    let node = await this.swaymsg(["-t", "get_tree"]);
    while (node?.focus?.length) {
      const id = node.focus[0];
      node = [...(node.nodes || []), ...(node.floating_nodes || [])].find((n) => n.id === id);
    }
    return node && node.type !== "root" && node.type !== "output" && node.type !== "workspace" ? node.name : null;
  }

  /** The tiled windows of the tree: [{name, x, y, width, height}] in layout coordinates. */
  async windows() {
    const out = [];
    const walk = (node) => {
      if ((node.type === "con" || node.type === "floating_con") && (node.pid || node.app_id || node.window))
        out.push({ name: node.name, app_id: node.app_id, ...node.rect });
      for (const child of [...(node.nodes || []), ...(node.floating_nodes || [])]) walk(child);
    };
    walk(await this.swaymsg(["-t", "get_tree"]));
    return out;
  }
}
