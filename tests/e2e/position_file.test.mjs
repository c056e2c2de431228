// What stands in the position file's place at start-up: special files are not read (a FIFO
// would wait for a writer, /dev/zero never ends), and the reading rule counts a number too
// large for a double like any other.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, rmSync, statSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { App, makeHome } from "./lib/harness.mjs";
import { startDisplay } from "./lib/page_helpers.mjs";
import { barAt, cleanUp } from "./lib/window_helpers.mjs";

describe("the position file's place taken by something else", () => {
  let display;
  let home;
  let app;
  let file;

  before(async () => {
    display = await startDisplay({ width: 1920, height: 1080 });
    home = makeHome();
    const dir = join(home.env.XDG_CONFIG_HOME, "com.zibrel.toolbar");
    mkdirSync(dir, { recursive: true });
    file = join(dir, "bar_pos.txt");
    execFileSync("mkfifo", [file]);
  });
  after(() => cleanUp({ display, app, home: home?.home }));

  const position = async () => app.invoke("get_bar_position");

  test("a FIFO: the program starts, with the bar at the origin, and leaves the FIFO alone", async () => {
    app = new App(display, { home });
    await app.start();
    await app.use("index.html");
    await barAt(app, { x: 0, y: 0, width: 1860, height: 64 });
    assert.deepEqual(await position(), { ok: true, value: { x: 0, y: 0 } });
    assert.ok(statSync(file).isFIFO());
  });

  test("contents and files read by the rule", async () => {
    const cases = [
      { name: "a link to /dev/zero", make: () => symlinkSync("/dev/zero", file), want: { x: 0, y: 0 } },
      { name: "three numbers, one too large", make: () => writeFileSync(file, "1e400 10 20"), want: { x: 0, y: 0 } },
      { name: "two numbers", make: () => writeFileSync(file, "10 20"), want: { x: 10, y: 20 } },
      { name: "two numbers past the size bound", make: () => writeFileSync(file, "10 20" + " ".repeat(5000)), want: { x: 0, y: 0 } },
    ];
    for (const c of cases) {
      rmSync(file, { force: true });
      c.make();
      assert.deepEqual(await position(), { ok: true, value: c.want }, c.name);
    }
  });
});
