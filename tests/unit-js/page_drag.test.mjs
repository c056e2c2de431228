import { test } from "node:test";
import assert from "node:assert/strict";
import { loadPage, flush } from "./page_loader.mjs";

const grip = (page) => page.doc.querySelector(".drag-handle");
// Unless a test says otherwise, the pointer is over the window where it is on the screen, as if
// the window had not moved.
const pointer = (page, type, init) => {
  const ev = page.event(type, { pointerId: 1, button: 0, clientX: init.screenX, clientY: init.screenY, ...init });
  grip(page).dispatchEvent(ev);
  return ev;
};
const moves = (page) => page.winCalls.filter((c) => c[0] === "setLogicalPosition").map((c) => c.slice(1));
const reports = (page) => page.calls.filter((c) => c.command === "set_bar_position").map((c) => ({ ...c.args }));

test("a drag moves the window by the pointer travel from its logical start and reports the end", async () => {
  const page = await loadPage();
  const down = pointer(page, "pointerdown", { screenX: 10, screenY: 10 });
  assert.equal(down.defaultPrevented, true);
  pointer(page, "pointermove", { screenX: 11, screenY: 11 });
  await flush();
  assert.deepEqual(moves(page), [], "moves before the start is known are dropped");
  assert.deepEqual(page.captures(grip(page)), [1]);
  pointer(page, "pointermove", { screenX: 25, screenY: 40 });
  pointer(page, "pointermove", { screenX: 5, screenY: 0 });
  await flush();
  assert.deepEqual(moves(page), [[215, 130], [195, 90]]);
  page.win.pos = { x: 301, y: 149 };
  pointer(page, "pointerup", { screenX: 5, screenY: 0 });
  await flush();
  assert.deepEqual(reports(page), [{ x: 301 / 1.5, y: 149 / 1.5 }]);
  pointer(page, "pointermove", { screenX: 50, screenY: 50 });
  await flush();
  assert.equal(moves(page).length, 2, "no move after the release");
});

test("other buttons do nothing and a cancel still reports", async () => {
  const page = await loadPage();
  pointer(page, "pointerdown", { button: 2, screenX: 0, screenY: 0 });
  await flush();
  pointer(page, "pointermove", { screenX: 40, screenY: 0 });
  pointer(page, "pointerup", {});
  await flush();
  assert.deepEqual(moves(page), []);
  assert.deepEqual(reports(page), []);
  pointer(page, "pointerdown", { screenX: 0, screenY: 0 });
  await flush();
  pointer(page, "pointercancel", {});
  await flush();
  assert.deepEqual(reports(page), [{ x: 200, y: 100 }]);
});

test("a release before the start is known prevents the late start, wherever it lands", async () => {
  const page = await loadPage();
  pointer(page, "pointerdown", { screenX: 0, screenY: 0 });
  pointer(page, "pointerup", {});
  await flush();
  pointer(page, "pointermove", { screenX: 40, screenY: 40 });
  await flush();
  assert.deepEqual(moves(page), []);
  assert.deepEqual(page.captures(grip(page)), []);

  pointer(page, "pointerdown", { screenX: 0, screenY: 0 });
  page.$("search-input").dispatchEvent(page.event("pointerup", { pointerId: 1 }));
  await flush();
  pointer(page, "pointermove", { screenX: 40, screenY: 40 });
  await flush();
  assert.deepEqual(moves(page), []);
  assert.deepEqual(reports(page), []);
});

test("a window handle that fails starts no drag", async () => {
  const page = await loadPage({ window: { fail: true } });
  pointer(page, "pointerdown", { screenX: 0, screenY: 0 });
  await flush();
  pointer(page, "pointermove", { screenX: 9, screenY: 9 });
  pointer(page, "pointerup", {});
  await flush();
  assert.deepEqual(moves(page), []);
  assert.deepEqual(reports(page), []);
});

test("an event with the pointer back at its pressed spot of the window moves nothing", async () => {
  // What WebKitGTK sends after each move of the window: the pointer at the same spot of the grip,
  // its screen position worked out from where the window was before the move.
  const page = await loadPage();
  pointer(page, "pointerdown", { screenX: 10, screenY: 10, clientX: 4, clientY: 20 });
  await flush();
  pointer(page, "pointermove", { screenX: 30, screenY: 15, clientX: 24, clientY: 25 });
  pointer(page, "pointermove", { screenX: 10, screenY: 10, clientX: 4, clientY: 20 });
  pointer(page, "pointermove", { screenX: 31, screenY: 15, clientX: 5, clientY: 20 });
  await flush();
  assert.deepEqual(moves(page), [[220, 105], [221, 105]]);
});

test("a dragged bar stays wholly on its monitor, snaps within the snap distance of an edge, and is stored where it was left", async () => {
  const area = { x: 0, y: 0, width: 1920, height: 1080, snap: 30 };
  const page = await loadPage({ host: { bar_area: () => area } });
  // The bar is 1860 × 64 on a 1920 × 1080 monitor; it starts at (200, 100), the pointer at (10, 10).
  pointer(page, "pointerdown", { screenX: 10, screenY: 10 });
  await flush();
  const cases = [
    // [pointer travel, where the bar goes]
    [[1000, -500], [60, 0]], // past the right and the top: held at both edges
    [[-250, 2000], [0, 1016]], // past the left and the bottom
    [[-180, 480], [0, 580]], // 20 from the left edge: snapped there; y free
    [[-150, 480], [60, 580]], // 10 from the right edge: snapped there
    [[-180, 890], [0, 1016]], // 26 above the bottom edge: snapped down
    [[-180, 30], [0, 130]],
    [[-180, -75], [0, 0]], // 25 below the top edge: snapped up
  ];
  for (const [[dx, dy]] of cases) pointer(page, "pointermove", { screenX: 10 + dx, screenY: 10 + dy });
  await flush();
  assert.deepEqual(moves(page), cases.map((c) => c[1]));
  // The window manager has not caught up with the last move: the place asked for is the one kept.
  page.win.pos = { x: 30, y: 200 };
  pointer(page, "pointerup", { screenX: -130, screenY: -65 });
  await flush();
  assert.deepEqual(moves(page).at(-1), [0, 0]);
  assert.deepEqual(reports(page), [{ x: 0, y: 0 }]);
});

test("a bar left near no edge is stored where it is, and a monitor narrower than the bar holds it at its left edge", async () => {
  const page = await loadPage({ host: { bar_area: () => ({ x: 1920, y: 0, width: 1280, height: 1024, snap: 30 }) } });
  pointer(page, "pointerdown", { screenX: 10, screenY: 10 });
  await flush();
  pointer(page, "pointermove", { screenX: 2500, screenY: 410 });
  pointer(page, "pointerup", { screenX: 2500, screenY: 410 });
  await flush();
  assert.deepEqual(moves(page), [[1920, 500], [1920, 500]]);
  assert.deepEqual(reports(page), [{ x: 1920, y: 500 }]);
  // Without an answer about the monitor the bar follows the pointer as before.
  const unknown = await loadPage({ host: { bar_area: () => { throw "la fenêtre main n'existe plus"; } } });
  pointer(unknown, "pointerdown", { screenX: 10, screenY: 10 });
  await flush();
  pointer(unknown, "pointermove", { screenX: -990, screenY: 10 });
  await flush();
  assert.deepEqual(moves(unknown), [[-800, 100]]);
});
