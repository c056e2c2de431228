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
