import { Display, sleep } from "./lib/harness.mjs";
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
const display = await new Display().start();
const home = mkdtempSync(join(tmpdir(), "zbp-"));
const env = { ...process.env, ...display.env, HOME: home, XDG_CONFIG_HOME: join(home, ".config"), XDG_DATA_HOME: join(home, ".local/share"), XDG_CACHE_HOME: join(home, ".cache") };
delete env.WAYLAND_DISPLAY;
const t0 = Date.now();
const child = spawn(process.env.ZB_BIN, [], { env, stdio: "inherit" });
let id = null;
const log = [];
while (Date.now() - t0 < 20000) {
  const tree = await display.x("xwininfo", ["-root", "-tree"]).catch(() => "");
  const line = tree.split("\n").find((l) => /"Zibrel Toolbar"/.test(l) && /1860x64|1920x64/.test(l));
  if (line) { id = line.trim().split(" ")[0]; }
  if (id) {
    const f = join(home, "f.xwd");
    const ok = await display.x("xwd", ["-id", id, "-silent", "-out", f]).then(() => true, () => false);
    if (ok) {
      const buf = readFileSync(f);
      const header = buf.readUInt32BE(0), w = buf.readUInt32BE(16), bpl = buf.readUInt32BE(48), nc = buf.readUInt32BE(76);
      const px = (x, y) => buf.readUInt32LE(header + nc * 12 + y * bpl + x * 4) & 0xffffff;
      log.push(`${Date.now() - t0} ms ${id} ${[0.05, 0.5, 0.95].map((fx) => px(Math.floor(w * fx), 32).toString(16)).join(",")}`);
    }
  }
  await sleep(50);
}
console.log(log.join("\n"));
child.kill();
await display.stop();
