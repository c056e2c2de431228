// The program's helper processes as /proc shows them.
import { readdirSync, readFileSync } from "node:fs";

/** Pids of the descendants of `pid` whose command name begins with `name`. Descendants rather
 *  than children: inside the web process sandbox, bubblewrap stands between the program and its
 *  web process. */
export function descendantsNamed(pid, name) {
  const children = new Map();
  for (const e of readdirSync("/proc")) {
    if (!/^\d+$/.test(e)) continue;
    try {
      const stat = readFileSync(`/proc/${e}/stat`, "utf8");
      const comm = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push({ pid: Number(e), comm });
    } catch {
      /* gone */
    }
  }
  const out = [];
  const walk = (p) => {
    for (const c of children.get(p) || []) {
      if (c.comm.startsWith(name)) out.push(c.pid);
      walk(c.pid);
    }
  };
  walk(pid);
  return out;
}
