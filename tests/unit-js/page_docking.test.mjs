import { test } from "node:test";
import assert from "node:assert/strict";
import { loadPage, flush } from "./page_loader.mjs";

const plain = (v) => JSON.parse(JSON.stringify(v));
const reservations = (page) => plain(page.calls.filter((c) => c.command === "set_edge_reservation").map((c) => c.args));

test("at start the page tells the host the stored edge switch, on unless stored off", async (t) => {
  const cases = [
    { name: "never set", store: {}, want: true, checked: true },
    { name: "stored on", store: { "zb-reserve-edge": "on" }, want: true, checked: true },
    { name: "stored off", store: { "zb-reserve-edge": "off" }, want: false, checked: false },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await loadPage({ store: c.store });
      await flush();
      assert.deepEqual(reservations(page), [{ enabled: c.want }]);
      assert.equal(page.$("reserve-edge-enable").checked, c.checked);
    });
  }
});

test("the edge switch stores its state and tells the host, ignoring a refusal", async () => {
  const page = await loadPage({ host: { set_edge_reservation: ({ enabled }) => { if (!enabled) throw "refusé"; return null; } } });
  await flush();
  page.change(page.$("reserve-edge-enable"), false);
  await flush();
  assert.equal(page.storage.getItem("zb-reserve-edge"), "off");
  page.change(page.$("reserve-edge-enable"), true);
  await flush();
  assert.equal(page.storage.getItem("zb-reserve-edge"), "on");
  assert.deepEqual(reservations(page), [{ enabled: true }, { enabled: false }, { enabled: true }]);
  assert.equal(page.$("toast").className, "toast hidden");
});
