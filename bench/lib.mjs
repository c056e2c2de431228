// Shared measuring helpers of the benchmarks.
import { spawn } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";

/** The process and all its descendants. */
export function processTree(root) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      /* gone */
    }
  }
  const out = [];
  const walk = (pid) => {
    out.push(pid);
    for (const c of children.get(pid) || []) walk(c);
  };
  walk(root);
  return out;
}

/** Proportional set size in KiB, summed over the processes. */
export function totalPssKiB(pids) {
  let kib = 0;
  for (const pid of pids) {
    try {
      const m = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8").match(/^Pss:\s+(\d+) kB/m);
      if (m) kib += Number(m[1]);
    } catch {
      /* gone */
    }
  }
  return kib;
}

export function median(values) {
  const s = [...values].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
}

/**
 * Watches the root window of a display for top-level windows being shown, from one `xev`
 * process started before the program: the time a window appears is taken when the window
 * manager maps its frame, not when a polling loop next looks, so a program with more windows
 * to look through is not measured later for it.
 */
export class MapWatch {
  constructor(display) {
    this.display = display;
    this.frames = new Map(); // frame -> client
    this.shown = []; // { client, at }
    this.proc = spawn("xev", ["-root", "-event", "substructure"], {
      env: { ...process.env, ...display.env },
      stdio: ["ignore", "pipe", "ignore"],
    });
    let pending = "";
    this.proc.stdout.on("data", (chunk) => {
      const at = Date.now();
      pending += chunk.toString();
      const events = pending.split("\n\n");
      pending = events.pop();
      for (const e of events) this.#event(e, at);
    });
  }

  #event(text, at) {
    let m = text.match(/^ReparentNotify event[\s\S]*?window (0x[0-9a-f]+), parent (0x[0-9a-f]+)/);
    if (m) {
      this.frames.set(m[2], m[1]);
      return;
    }
    m = text.match(/^MapNotify event[\s\S]*?event 0x[0-9a-f]+, window (0x[0-9a-f]+), override NO/);
    if (m && this.frames.has(m[1])) this.shown.push({ client: this.frames.get(m[1]), at });
  }

  /** The time since `t0` at which a window of process `pid` (with `role`, if given) was first shown. */
  async firstShown(pid, t0, { role = null, timeoutMs = 30000 } = {}) {
    const checked = new Map();
    const owns = async (client) => {
      if (!checked.has(client)) {
        const props = await this.display.x("xprop", ["-id", client, "_NET_WM_PID", "WM_WINDOW_ROLE"]).catch(() => "");
        const pidOk = new RegExp(`_NET_WM_PID\\(CARDINAL\\) = ${pid}\\b`).test(props);
        checked.set(client, pidOk && (!role || props.includes(`"${role}"`)));
      }
      return checked.get(client);
    };
    const end = Date.now() + timeoutMs;
    while (Date.now() < end) {
      for (const s of this.shown) if (await owns(s.client)) return s.at - t0;
      await new Promise((r) => setTimeout(r, 20));
    }
    throw new Error(`no window of process ${pid} shown within ${timeoutMs} ms`);
  }

  /** A watch that is listening, so it sees a program started right after. */
  static async start(display) {
    const watch = new MapWatch(display);
    await new Promise((r) => setTimeout(r, 300));
    return watch;
  }

  stop() {
    this.proc.kill();
  }
}

// Where a mapping's memory belongs, by the file it maps: the engine's own libraries, the GL
// stack (Mesa's drivers and the LLVM its software rasteriser compiles with), anonymous memory
// (heaps, stacks, the script engine's and the renderer's own allocations), and the rest.
function mappingKind(name) {
  if (name === "" || /^\[(heap|stack|anon)/.test(name) || name.startsWith("/memfd:")) return "anon";
  if (/libwebkit2gtk|libjavascriptcoregtk|WebKitWebProcess|WebKitNetworkProcess/.test(name)) return "engine";
  if (/libLLVM|libgallium|_dri\.so|libGLX?|libEGL|libglapi|libgbm|libdrm|libvulkan|libepoxy|mesa|\/dev\/dri/.test(name)) return "gl";
  return "other";
}

/** A process's PSS in KiB split by `mappingKind`, from its smaps. */
export function pssBreakdownKiB(pid) {
  const out = { anon: 0, engine: 0, gl: 0, other: 0 };
  let text;
  try {
    text = readFileSync(`/proc/${pid}/smaps`, "utf8");
  } catch {
    return null;
  }
  let kind = "other";
  for (const line of text.split("\n")) {
    const header = line.match(/^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/);
    if (header) {
      kind = mappingKind(header[1].trim());
      continue;
    }
    const pss = line.match(/^Pss:\s+(\d+) kB/);
    if (pss) out[kind] += Number(pss[1]);
  }
  return out;
}

/** The short name of a process, from its command. */
export function processName(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return String(pid);
  }
}

/** Processor time used so far by the processes, in clock ticks (USER_HZ, 100 a second). */
export function cpuTicks(pids) {
  let ticks = 0;
  for (const pid of pids) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      ticks += Number(f[11]) + Number(f[12]); // utime + stime
    } catch {
      /* gone */
    }
  }
  return ticks;
}
