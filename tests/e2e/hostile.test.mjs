// Hostile input to the bridge: messages without the launch token, for every command and
// window operation, change nothing; our pages cannot be navigated away or open windows.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { Display, App, makeHome, makeStandIns, makeStandInBrowser, waitFor, sleep } from "./lib/harness.mjs";

const commands = {
  splash_done: null, close_splash: null, set_ui_mode: { mode: "settings" }, set_bar_width: { width: 500 },
  restore_bar: { x: 300, y: 300 }, get_bar_position: null, set_bar_position: { x: 77, y: 88 }, bar_area: null,
  toggle_always_on_top: null, minimize_window: null, window_control: { action: "task-view" },
  close_window: null, get_config: null, open_app: { appName: "calc.exe" }, open_url: { url: "https://evil.example/" },
  app_icon: { appName: "calc.exe" }, get_system_stats: null, get_weather: { city: "Paris" },
  set_autostart: { enabled: true }, get_autostart: null, set_edge_reservation: { enabled: false }, search_apps: { query: "calc" },
  launch_app: { id: "org.example.Calc.desktop" }, open_results: { x: 0, width: 500, height: 300 }, close_results: null, results_room: null,
  set_window_colour: { colour: "#000000" },
  set_global_shortcut: { accelerator: "Ctrl+Alt+Q" }, return_focus: null,
  get_suggestions: { site: "google", text: "cats" },
  calculate: { text: "2+2" }, copy_text: { text: "forged" }, session_actions: null, session_action: { action: "lock", confirmed: true },
  search_windows: { query: "x" }, activate_window: { id: "1" }, search_files: { query: "~/" }, open_file: { path: "/etc/hostname" },
  show_in_folder: { path: "/etc/hostname" },
  get_compositing: null,
};

describe("messages without the launch token", () => {
  let display, app, home, standins, browser;
  before(async () => {
    display = await new Display().start();
    home = makeHome();
    standins = makeStandIns(home.home, ["gnome-calculator"]);
    browser = makeStandInBrowser(home);
    app = await new App(display, { home, env: { PATH: `${standins.dir}:${process.env.PATH}` } }).start();
    await app.use("index.html");
    await waitFor(async () => (await app.window("main"))?.mapped, { what: "bar shown" });
  });
  after(async () => {
    await app?.stop();
    await display?.stop();
  });

  test("every command and window operation is ignored, with no answer and no effect", async () => {
    const before_ = await app.window("main");
    const autostartsBefore = existsSync(join(home.env.XDG_CONFIG_HOME, "autostart", "zibrel-toolbar.desktop"));
    const sent = await app.execAsync(`
      const post = (m) => window.webkit.messageHandlers.zibrel.postMessage(m);
      const commands = arguments[0];
      let n = 0;
      for (const token of [undefined, "", "0".repeat(32), "forged"]) {
        for (const [name, args] of Object.entries(commands)) {
          post(JSON.stringify({ id: 900000 + n++, token, kind: "invoke", name, args }));
        }
        for (const [name, args] of [["getOuterPosition", null], ["getScaleFactor", null], ["setLogicalPosition", { x: 5, y: 5 }]]) {
          post(JSON.stringify({ id: 900000 + n++, token, kind: "window", name, args }));
        }
      }
      // Not JSON, not strings, not objects: refused as well.
      post("{"); post(42); post({ kind: "invoke", name: "close_window" });
      setTimeout(() => done(n), 1500);`, [commands]);
    assert.equal(sent, 4 * (Object.keys(commands).length + 3));
    assert.ok(app.alive(), "close_window without the token must not end the program");
    assert.deepEqual(await app.window("main"), before_, "the bar keeps its size, place and visibility");
    assert.equal(existsSync(join(home.env.XDG_CONFIG_HOME, "com.zibrel.toolbar", "bar_pos.txt")), false);
    assert.equal(existsSync(join(home.env.XDG_CONFIG_HOME, "autostart", "zibrel-toolbar.desktop")), autostartsBefore);
    assert.deepEqual(standins.calls(), [], "no program was started");
    assert.ok(!browser.urls().includes("https://evil.example/"), "no URL was opened");
    // The refusals are logged; the real bridge still works.
    assert.match(app.proc.out.stderr, /bridge refused a message/);
    assert.deepEqual((await app.invoke("get_config")).value, { product: "zibrel-toolbar", version: "1.0.0" });
  });

  test("the page cannot navigate away or open windows by any means", async () => {
    const handles = (await app.handles()).length;
    await app.exec(`
      window.open("https://evil.example/");
      const a = document.createElement("a"); a.href = "https://evil.example/"; a.target = "_blank"; document.body.appendChild(a); a.click(); a.remove();
      const f = document.createElement("form"); f.action = "https://evil.example/"; document.body.appendChild(f); f.submit();`);
    await sleep(800);
    assert.equal(await app.wd("GET", "/url"), "zibrel://app/index.html");
    assert.equal((await app.handles()).length, handles, "no new view appeared");
    assert.ok(!browser.urls().some((u) => u.includes("evil.example")), "nothing was handed to the browser either");
  });
});
