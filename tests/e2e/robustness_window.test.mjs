// Faults around the bar position file: the program killed in the middle of a drag, and a
// configuration directory the program cannot write to. The stored place must stay readable and
// the previous content must survive a failed write.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync, readFileSync, readdirSync, renameSync, rmSync } from "node:fs";
import { join } from "node:path";
import { App, makeHome, waitFor, sleep } from "./lib/harness.mjs";
import { startDisplay } from "./lib/page_helpers.mjs";
import { cleanUp, barAt, pageSettled, gripOnScreen, pressAndMove } from "./lib/window_helpers.mjs";

/** Waits for the bar, 1860 x 64, mapped at `place`. */
const barOfWidth = (app, place) => barAt(app, { ...place, width: 1860, height: 64 });

const PLAIN_PAIR = /^(-?\d+(?:\.\d+)?) (-?\d+(?:\.\d+)?)$/;

/** The bar's place at start for a stored (x, y) on a 1920 x 1080 screen, by the edge rules. */
function snapped(x, y) {
  const axis = (v, low, high) => {
    const dLow = Math.abs(v - low);
    const dHigh = Math.abs(v - high);
    if (dLow <= 30 && dLow <= dHigh) return low;
    if (dHigh <= 30) return high;
    return Math.min(Math.max(v, low), high);
  };
  return { x: Math.round(axis(x, 0, 60)), y: Math.round(axis(y, 0, 1080 - 64)) };
}

describe("the program killed during a drag", () => {
  let display;
  let home;
  let dir;
  let file;
  let app;

  before(async () => {
    display = await startDisplay({ width: 1920, height: 1080 });
    home = makeHome();
    dir = join(home.env.XDG_CONFIG_HOME, "com.zibrel.toolbar");
    file = join(dir, "bar_pos.txt");
    mkdirSync(dir, { recursive: true });
    writeFileSync(file, "0 500");
  });
  after(() => cleanUp({ display, app, home: home?.home }));

  const startApp = async () => {
    app = new App(display, { home });
    await app.start();
    await app.use("index.html");
  };
  const kill = async () => {
    process.kill(app.pid, "SIGKILL");
    assert.equal((await app.exited()).signal, "SIGKILL");
    await display.x("xdotool", ["mouseup", "1"]);
    await app.stop({ keepHome: true });
  };

  test("killed with the button held: the last stored place is kept whole and used at the next start", async () => {
    await startApp();
    await barOfWidth(app, { x: 0, y: 500 });
    await pageSettled(app);
    // A finished drag first, then one cut short. The bar, as wide as the screen less 60, moves
    // up and down: a drag keeps it wholly on its monitor.
    const grip = (await gripOnScreen(app)).centre;
    await pressAndMove(display, grip, { dx: 0, dy: -150 }, { steps: 8 });
    await display.x("xdotool", ["mouseup", "1"]);
    await waitFor(() => readFileSync(file, "utf8") === "0 350", { what: "the first drag stored" });
    const grip2 = (await gripOnScreen(app)).centre;
    await pressAndMove(display, grip2, { dx: 0, dy: 300 }, { steps: 8 });
    await barOfWidth(app, { x: 0, y: 650 });
    await kill();

    assert.equal(readFileSync(file, "utf8"), "0 350");
    assert.deepEqual(readdirSync(dir), ["bar_pos.txt"], "no temporary file is left beside it");
    await startApp();
    await barOfWidth(app, snapped(0, 350));
    await pageSettled(app);
  });

  test("killed right at the release: the file still reads as a place and the bar starts there", async () => {
    const grip = (await gripOnScreen(app)).centre;
    await pressAndMove(display, grip, { dx: 0, dy: 250 }, { steps: 8 });
    // The release and the kill race the write of the new place.
    await display.x("xdotool", ["mouseup", "1"]);
    await kill();

    const text = readFileSync(file, "utf8");
    const m = text.match(PLAIN_PAIR);
    assert.ok(m, `bar_pos.txt holds two plain numbers: ${JSON.stringify(text)}`);
    await startApp();
    await barOfWidth(app, snapped(Number(m[1]), Number(m[2])));
    assert.deepEqual(await app.invoke("get_bar_position"), { ok: true, value: { x: Number(m[1]), y: Number(m[2]) } });
  });
});

describe("a configuration directory that cannot be written", () => {
  let display;
  let app;
  let dir;
  let file;

  before(async () => {
    display = await startDisplay({ width: 1920, height: 1080 });
    const home = makeHome();
    dir = join(home.env.XDG_CONFIG_HOME, "com.zibrel.toolbar");
    file = join(dir, "bar_pos.txt");
    mkdirSync(dir, { recursive: true });
    writeFileSync(file, "120.5 30");
    app = new App(display, { home });
    await app.start();
    await app.use("index.html");
  });
  after(async () => {
    try {
      execFileSync("chattr", ["-i", dir], { stdio: "ignore" });
    } catch {
      /* not set, or no such directory */
    }
    await cleanUp({ display, app, home: app?.home });
  });

  const listing = (d) => readdirSync(d).sort();

  test("an immutable directory: the system's error text, and the old file stays as it was", async (t) => {
    // Permissions do not stop root; the immutable attribute does, where the file system has it.
    try {
      execFileSync("chattr", ["+i", dir], { stdio: "ignore" });
      writeFileSync(join(dir, "probe"), "");
      execFileSync("chattr", ["-i", dir], { stdio: "ignore" });
      rmSync(join(dir, "probe"));
      t.skip("the immutable attribute does not stop writes here");
      return;
    } catch (e) {
      if (e.code !== "EPERM") {
        t.skip(`chattr is not available here (${e.message.split("\n")[0]})`);
        return;
      }
    }
    try {
      const r = await app.invoke("set_bar_position", { x: 1, y: 2 });
      assert.equal(r.ok, false);
      assert.match(r.error, /^\S.* \(os error 1\)$/);
      assert.equal(readFileSync(file, "utf8"), "120.5 30");
      assert.deepEqual(listing(dir), ["bar_pos.txt"]);
    } finally {
      execFileSync("chattr", ["-i", dir]);
    }
    assert.deepEqual(await app.invoke("set_bar_position", { x: 1, y: 2 }), { ok: true, value: null }, "writable again");
    assert.equal(readFileSync(file, "utf8"), "1 2");
    writeFileSync(file, "120.5 30");
  });

  test("the position file's name taken by a directory: refused, nothing left behind", async () => {
    const aside = `${file}.aside`;
    renameSync(file, aside);
    mkdirSync(join(file, "inside"), { recursive: true });
    try {
      const r = await app.invoke("set_bar_position", { x: 1, y: 2 });
      assert.equal(r.ok, false);
      assert.match(r.error, /^\S.* \(os error 21\)$/);
      assert.deepEqual(listing(dir), ["bar_pos.txt", "bar_pos.txt.aside"], "the temporary file is removed");
      assert.deepEqual(readdirSync(file), ["inside"]);
      // Unreadable as a file: the position then counts as (0, 0).
      assert.deepEqual(await app.invoke("get_bar_position"), { ok: true, value: { x: 0, y: 0 } });
    } finally {
      rmSync(file, { recursive: true, force: true });
      renameSync(aside, file);
    }
  });

  test("the directory's path taken by a regular file: refused, and that file is untouched", async () => {
    const aside = `${dir}.aside`;
    renameSync(dir, aside);
    writeFileSync(dir, "12 34");
    try {
      const r = await app.invoke("set_bar_position", { x: 1, y: 2 });
      assert.equal(r.ok, false);
      assert.match(r.error, /^\S.* \(os error 20\)$/);
      assert.equal(readFileSync(dir, "utf8"), "12 34");
      assert.deepEqual(await app.invoke("get_bar_position"), { ok: true, value: { x: 0, y: 0 } });
      // The bar mode works from (0, 0) then.
      assert.deepEqual(await app.invoke("set_ui_mode", { mode: "bar" }), { ok: true, value: null });
      await barOfWidth(app, { x: 0, y: 0 });
    } finally {
      rmSync(dir);
      renameSync(aside, dir);
    }
    assert.equal(readFileSync(file, "utf8"), "120.5 30");
    assert.deepEqual(await app.invoke("get_bar_position"), { ok: true, value: { x: 120.5, y: 30 } });
  });
});
