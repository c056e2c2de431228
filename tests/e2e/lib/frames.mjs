// Dumps of one X window taken in quick succession, and readings of the screen itself, read for
// black: what a person sees flash when a window is shown before its page has painted it.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { promisify } from "node:util";
import { programPath, sleep } from "./harness.mjs";

const execFileP = promisify(execFile);
const SCREEN_SAMPLES = join(dirname(programPath), "zb-screen-samples");

/** An XWD dump as {width, height, pixel(x, y) → [r, g, b]}; TrueColor with 24 or 32 bits a pixel. */
export function readXwd(buf) {
  const header = buf.readUInt32BE(0);
  const width = buf.readUInt32BE(16);
  const height = buf.readUInt32BE(20);
  const byteOrder = buf.readUInt32BE(28); // 0: least significant byte first
  const bitsPerPixel = buf.readUInt32BE(44);
  const bytesPerLine = buf.readUInt32BE(48);
  const ncolors = buf.readUInt32BE(76);
  if (bitsPerPixel !== 32 && bitsPerPixel !== 24) throw new Error(`unexpected XWD pixel size ${bitsPerPixel}`);
  const size = bitsPerPixel / 8;
  const pixel = (x, y) => {
    const at = header + ncolors * 12 + y * bytesPerLine + x * size;
    const v = size === 4 ? (byteOrder === 0 ? buf.readUInt32LE(at) : buf.readUInt32BE(at)) : byteOrder === 0 ? buf.readUIntLE(at, 3) : buf.readUIntBE(at, 3);
    return [(v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff];
  };
  return { width, height, pixel };
}

/** The window's width and height as the X server has them now, or null once it is gone. */
async function windowSize(display, id) {
  const info = await display.x("xwininfo", ["-id", id]).catch(() => null);
  const w = info && /Width: (\d+)/.exec(info);
  const h = info && /Height: (\d+)/.exec(info);
  return w && h ? { width: Number(w[1]), height: Number(h[1]) } : null;
}

/** Points spread over the whole window. */
function grid(width, height) {
  const points = [];
  for (const fx of [0.05, 0.3, 0.5, 0.7, 0.95]) for (const fy of [0.15, 0.5, 0.85]) points.push([Math.floor(width * fx), Math.floor(height * fy)]);
  return points;
}

/**
 * Dumps the bar's X window every 50 ms for `ms` milliseconds and reads, in each dump, a grid of
 * points across the window as it was at that moment (or the points `points(width, height, dumped,
 * after)` names, for a shaped window whose dump is black outside its shape). Without a compositing manager the
 * window's contents are what the screen shows there; a dump of the window alone is small
 * enough for that pace on a loaded machine, where one of the whole screen takes a second.
 * A dump reads the window's size first and its pixels after: when the window is resized in
 * between (a panel opening or closing), the part of the old size that lies outside the new
 * window comes back as zeros, pixels of no window at all. So the grid covers what the window
 * holds both in the dump and right after it.
 * Answers the frames where any point is black.
 */
export async function blackFrames(display, id, ms, what, { points: pointsOf = grid } = {}) {
  const dir = mkdtempSync(join(tmpdir(), "zb-frames-"));
  const frames = [];
  const start = Date.now();
  try {
    for (let i = 0; Date.now() < start + ms; i++) {
      const t0 = Date.now();
      const file = join(dir, `${i}.xwd`);
      // An unmapped window has no contents to dump: that moment is skipped.
      const ok = await display.x("xwd", ["-id", id, "-silent", "-out", file]).then(() => true, () => false);
      const after = ok ? await windowSize(display, id) : null;
      if (after) frames.push({ file, at: t0 - start, after });
      const rest = 50 - (Date.now() - t0);
      if (rest > 0) await sleep(rest);
    }
    const black = [];
    for (const { file, at, after } of frames) {
      const img = readXwd(readFileSync(file));
      const width = Math.min(img.width, after.width);
      const height = Math.min(img.height, after.height);
      const points = pointsOf(width, height, { width: img.width, height: img.height }, after);
      const dark = points.filter(([x, y]) => img.pixel(x, y).every((c) => c === 0));
      if (dark.length > 0) black.push(`${what} +${at} ms: ${dark.length}/${points.length} points black in ${img.width}×${img.height}`);
    }
    assert.ok(frames.length >= 3, `${what}: only ${frames.length} dumps of the mapped window`);
    return black;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/**
 * Reads areas of the screen itself every 20 ms for `ms` milliseconds: what a compositing manager
 * shows there, which a dump of the window (its own pixmap) is not. `areas` are
 * {name, x, y, width, height} in screen pixels, each wholly covered by something that is never
 * black (the bar's strip) for as long as the reading lasts. Answers the readings where any
 * area held black pixels, and throws when there were too few readings to judge.
 */
export async function blackOnScreen(display, areas, ms, what) {
  const args = [String(ms), "20", ...areas.map((a) => `${a.x},${a.y},${a.width},${a.height}`)];
  const { stdout } = await execFileP(SCREEN_SAMPLES, args, { env: { ...process.env, ...display.env } });
  const readings = stdout.trim().split("\n").filter(Boolean).map((l) => l.split(" ").map(Number));
  assert.ok(readings.length >= ms / 100, `${what}: only ${readings.length} readings of the screen in ${ms} ms`);
  const black = [];
  for (const [at, ...counts] of readings) {
    const dark = areas.map((a, i) => [a, counts[i]]).filter(([, n]) => n > 0);
    if (dark.length) black.push(`${what} +${at} ms: ${dark.map(([a, n]) => `${n}/${a.width * a.height} black in ${a.name}`).join(", ")}`);
  }
  return black;
}
