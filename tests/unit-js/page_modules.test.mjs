// The page's feature modules: each loads on its own after the two classic scripts, with what
// it imports and nothing else, and the bar without them keeps its own behaviour.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { loadPage, pageScripts, flush } from "./page_loader.mjs";

const { classic, modules } = pageScripts(fs.readFileSync(new URL("../../src/index.html", import.meta.url), "utf8"));

test("the page's scripts: the catalogue and the bar as classic scripts, then every feature as a module", () => {
  assert.deepEqual(classic, ["i18n.js", "renderer.js"]);
  assert.ok(modules.length > 0);
  assert.ok(!modules.includes("page.js"), "the adapter is imported, never loaded for itself");
});

test("each module loads alone and the start-up still runs to its end", async (t) => {
  for (const name of modules) {
    await t.test(name, async () => {
      const page = await loadPage({ modules: [name] });
      assert.equal(page.loadError, null);
      assert.deepEqual(page.moduleErrors.map(String), []);
      assert.ok(page.commands().includes("get_weather"), "the start-up did not stop at the modules");
    });
  }
});

test("without any module the bar searches as typed, on the selected site", async () => {
  const page = await loadPage({ modules: [] });
  assert.ok(!page.commands().includes("set_global_shortcut"));
  assert.ok(!page.commands().includes("set_edge_reservation"));
  page.$("search-input").value = "yt cats";
  page.$("search-btn").click();
  await flush();
  assert.equal(page.calls.at(-1).args.url, "https://www.google.com/search?q=yt%20cats");
});

test("start-up steps of the modules run in page order, once the page is parsed", async () => {
  const page = await loadPage();
  const sent = page.commands();
  const order = ["set_autostart", "set_edge_reservation", "set_global_shortcut", "get_system_stats"].map((c) => sent.indexOf(c));
  assert.ok(order.every((at, i) => at >= 0 && (i === 0 || at > order[i - 1])), JSON.stringify(sent));
  assert.equal(sent.filter((c) => c === "set_global_shortcut").length, 1);
});

test("without the bridge the modules stay unevaluated: none fails, none touches the page", async () => {
  const page = await loadPage({ bridge: false, store: { "zb-global-shortcut": "Ctrl+Shift+K" } });
  assert.ok(page.loadError);
  assert.deepEqual(page.moduleErrors.map(String), []);
  assert.equal(page.$("hotkey-current").textContent, "Ctrl+Alt+Z", "the static text stays");
  assert.equal(page.$("reserve-edge-enable").checked, false, "the switch keeps the page's own state");
  assert.equal(page.doc.querySelector("[dir]"), null, "no text direction was set");
});
