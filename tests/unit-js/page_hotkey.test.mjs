// The global shortcut's page side: what it sends at start, the settings row that records a
// combination, and what a press does to the search box.
import { test } from "node:test";
import assert from "node:assert/strict";
import { loadPage, flush } from "./page_loader.mjs";

const plain = (v) => JSON.parse(JSON.stringify(v));
const asked = (page) => plain(page.calls.filter((c) => c.command === "set_global_shortcut").map((c) => c.args.accelerator));

// A host that holds whatever it reads, except the combinations in `refuse` (text -> state).
function hostWith(refuse = {}) {
  return {
    set_global_shortcut: ({ accelerator }) => {
      const state = refuse[accelerator];
      if (state === "reserved") return { state: "invalid", accelerator, reason: "combinaison utilisée par les autres programmes", reserved: true };
      return state ? { state, accelerator } : { state: "bound", accelerator: accelerator.replace(/\bctrl\b/i, "Ctrl") };
    },
  };
}

function press(page, el, init) {
  const ev = page.event("keydown", init);
  el.dispatchEvent(ev);
  return ev;
}

test("at start the stored combination, or the default, is sent and its state shown", async (t) => {
  const cases = [
    { name: "nothing stored", store: {}, sent: "Ctrl+Alt+Z", state: "bound", status: "" },
    { name: "stored combination", store: { "zb-global-shortcut": "Ctrl+Shift+K" }, sent: "Ctrl+Shift+K", state: "bound", status: "" },
    { name: "taken by another program", store: {}, sent: "Ctrl+Alt+Z", state: "taken", status: "hotkey.taken" },
    { name: "session without global shortcuts", store: {}, sent: "Ctrl+Alt+Z", state: "unavailable", status: "hotkey.unavailable" },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const refuse = c.state === "bound" ? {} : { [c.sent]: c.state };
      const page = await loadPage({ store: c.store, host: hostWith(refuse) });
      await flush();
      assert.deepEqual(asked(page), [c.sent]);
      assert.equal(page.$("hotkey-current").textContent, c.sent);
      assert.equal(page.$("hotkey-status").getAttribute("data-i18n") ?? "", c.status);
      assert.equal(page.$("hotkey-status").dataset.state, c.state);
      // Start-up writes nothing: the store keeps what the user chose, or stays without the key.
      assert.equal(page.storage.getItem("zb-global-shortcut"), c.store["zb-global-shortcut"] ?? null);
    });
  }
});

test("a failing host call reads as an unavailable shortcut and keeps the stored text", async () => {
  const page = await loadPage({ store: { "zb-global-shortcut": "Super+F5" }, host: { set_global_shortcut: () => { throw "Command set_global_shortcut not found"; } } });
  await flush();
  assert.equal(page.$("hotkey-status").dataset.state, "unavailable");
  assert.equal(page.storage.getItem("zb-global-shortcut"), "Super+F5");
  assert.equal(page.$("hotkey-current").textContent, "Super+F5");
});

test("recording turns a key press into the host's text", async (t) => {
  const cases = [
    { name: "letter with two modifiers", init: { key: "k", code: "KeyK", ctrlKey: true, altKey: true }, want: "Ctrl+Alt+K" },
    { name: "shifted letter by what the layout types", init: { key: "Q", code: "KeyA", ctrlKey: true, shiftKey: true }, want: "Ctrl+Shift+Q" },
    { name: "digit row under Shift by its code", init: { key: "!", code: "Digit1", ctrlKey: true, shiftKey: true }, want: "Ctrl+Shift+1" },
    { name: "all four modifiers in order", init: { key: "j", code: "KeyJ", metaKey: true, shiftKey: true, altKey: true, ctrlKey: true }, want: "Ctrl+Alt+Shift+Super+J" },
    { name: "named key", init: { key: "PageUp", code: "PageUp", altKey: true }, want: "Alt+PageUp" },
    { name: "arrow", init: { key: "ArrowLeft", code: "ArrowLeft", metaKey: true }, want: "Super+Left" },
    { name: "function key alone", init: { key: "F9", code: "F9" }, want: "F9" },
    { name: "bare letter is sent for the host to refuse", init: { key: "x", code: "KeyX" }, want: "X" },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await loadPage({ host: hostWith() });
      await flush();
      const record = page.$("hotkey-record");
      record.click();
      assert.equal(record.getAttribute("data-i18n"), "hotkey.recording");
      // A lone modifier records nothing yet.
      press(page, record, { key: "Control", code: "ControlLeft", ctrlKey: true });
      assert.deepEqual(asked(page), ["Ctrl+Alt+Z"]);
      const ev = press(page, record, c.init);
      assert.ok(ev.defaultPrevented);
      await flush();
      assert.deepEqual(asked(page), ["Ctrl+Alt+Z", c.want]);
      assert.equal(record.getAttribute("data-i18n"), "hotkey.record");
    });
  }
});

test("a combination the host holds is stored and shown; a refused one changes nothing and says why", async () => {
  const page = await loadPage({ host: hostWith({ "Ctrl+Alt+T": "taken", "Alt+X": "invalid", "Super+L": "reserved" }) });
  await flush();
  const record = page.$("hotkey-record");
  record.click();
  press(page, record, { key: "b", code: "KeyB", ctrlKey: true, altKey: true });
  await flush();
  assert.equal(page.storage.getItem("zb-global-shortcut"), "Ctrl+Alt+B");
  assert.equal(page.$("hotkey-current").textContent, "Ctrl+Alt+B");
  for (const [init, state] of [
    [{ key: "t", code: "KeyT", ctrlKey: true, altKey: true }, "taken"],
    [{ key: "x", code: "KeyX", altKey: true }, "invalid"],
    // A combination desktops own is named as such, not as a misread one.
    [{ key: "l", code: "KeyL", metaKey: true }, "reserved"],
  ]) {
    record.click();
    press(page, record, init);
    await flush();
    assert.equal(page.$("hotkey-status").getAttribute("data-i18n"), "hotkey." + state);
    assert.equal(page.$("hotkey-status").className, "hint hotkey-status ko");
    assert.equal(page.storage.getItem("zb-global-shortcut"), "Ctrl+Alt+B");
    assert.equal(page.$("hotkey-current").textContent, "Ctrl+Alt+B");
  }
  // The reset goes back to the default and clears the line.
  page.$("hotkey-reset").click();
  await flush();
  assert.equal(page.storage.getItem("zb-global-shortcut"), "Ctrl+Alt+Z");
  assert.equal(page.$("hotkey-status").textContent, "");
  assert.equal(page.$("hotkey-status").hasAttribute("data-i18n"), false);
});

test("Escape while recording cancels without closing the settings panel", async () => {
  const page = await loadPage({ host: hostWith() });
  await flush();
  page.$("settings-btn").click();
  await flush();
  const record = page.$("hotkey-record");
  record.click();
  // The page's own Escape handler listens on the document.
  const reached = [];
  page.doc.addEventListener("keydown", (e) => reached.push(e.key));
  press(page, record, { key: "Escape", code: "Escape" });
  await flush();
  assert.deepEqual(reached, [], "the page's own Escape handler does not see it");
  assert.equal(page.$("settings-modal").classList.contains("hidden"), false);
  assert.equal(record.getAttribute("data-i18n"), "hotkey.record");
  assert.deepEqual(asked(page), ["Ctrl+Alt+Z"]);
  // Out of recording, keys on the button are the page's again.
  const later = press(page, record, { key: "a", code: "KeyA", ctrlKey: true, altKey: true });
  assert.equal(later.defaultPrevented, false);
  await flush();
  assert.deepEqual(asked(page), ["Ctrl+Alt+Z"]);
});

test("a press puts the cursor in the search box with its text selected; again while it has it, hands the keyboard back", async () => {
  const page = await loadPage({ host: hostWith() });
  await flush();
  const input = page.$("search-input");
  input.value = "earlier query";
  page.windowEvent("zb-global-shortcut", { detail: { wasActive: false } });
  assert.equal(page.doc.activeElement, input);
  assert.deepEqual([input.selectionStart, input.selectionEnd], [0, 13]);
  assert.ok(!page.commands().includes("return_focus"));
  // The bar was active and the box had the keyboard: the second press gives it back.
  page.windowEvent("zb-global-shortcut", { detail: { wasActive: true } });
  await flush();
  assert.equal(page.commands().filter((c) => c === "return_focus").length, 1);
  assert.notEqual(page.doc.activeElement, input);
  // The bar active but the keyboard elsewhere on it: the box takes it.
  page.$("settings-btn").focus();
  page.windowEvent("zb-global-shortcut", { detail: { wasActive: true } });
  await flush();
  assert.equal(page.doc.activeElement, input);
  assert.equal(page.commands().filter((c) => c === "return_focus").length, 1);
});

test("a press while a panel is open leaves the panel and the box alone", async () => {
  const page = await loadPage({ host: hostWith() });
  await flush();
  page.$("settings-btn").click();
  await flush();
  page.$("weather-city").focus();
  page.windowEvent("zb-global-shortcut", { detail: { wasActive: true } });
  await flush();
  assert.equal(page.doc.activeElement, page.$("weather-city"));
  assert.ok(!page.commands().includes("return_focus"));
  assert.equal(page.$("settings-modal").classList.contains("hidden"), false);
});

test("Tab and Shift+Tab leave the recorder for the next control and record nothing; Ctrl+Tab is recorded", async () => {
  for (const [init, recorded] of [
    [{ key: "Tab", code: "Tab" }, null],
    [{ key: "Tab", code: "Tab", shiftKey: true }, null],
    [{ key: "Tab", code: "Tab", ctrlKey: true, altKey: true }, "Ctrl+Alt+Tab"],
  ]) {
    const page = await loadPage({ host: hostWith() });
    await flush();
    const record = page.$("hotkey-record");
    record.click();
    const ev = press(page, record, init);
    await flush();
    assert.equal(ev.defaultPrevented, recorded !== null, "a bare Tab moves the focus as usual");
    assert.equal(record.getAttribute("aria-pressed"), "false");
    assert.deepEqual(asked(page), recorded ? ["Ctrl+Alt+Z", recorded] : ["Ctrl+Alt+Z"]);
  }
});

test("the shortcut's status line reads in the direction of the page's language", async () => {
  const page = await loadPage({ store: { "zb-lang": "ar" }, host: hostWith({ "Ctrl+Alt+Z": "taken" }) });
  await flush();
  const status = page.$("hotkey-status");
  assert.equal(status.getAttribute("data-i18n"), "hotkey.taken");
  assert.equal(status.getAttribute("dir"), "rtl");
});

test("a session that binds no keys for programs shows the line to bind it with, copyable, in the page's language", async (t) => {
  const cases = [
    { name: "sway", compositor: "sway", line: "bindsym Ctrl+Alt+z exec '/usr/bin/zibrel-toolbar' --toggle", text: "hotkey.manualConfig" },
    { name: "Hyprland", compositor: "hyprland", line: "bind = CTRL ALT, z, exec, '/usr/bin/zibrel-toolbar' --toggle", text: "hotkey.manualConfig" },
    { name: "another compositor", compositor: "other", line: "'/usr/bin/zibrel-toolbar' --toggle", text: "hotkey.manualCommand" },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      let state = "unavailable";
      const page = await loadPage({
        store: { "zb-lang": "en" },
        host: {
          set_global_shortcut: ({ accelerator }) =>
            state === "unavailable" ? { state, accelerator, compositor: c.compositor, bindLine: c.line } : { state, accelerator },
          copy_text: () => null,
        },
      });
      await flush();
      const box = page.$("hotkey-manual");
      assert.equal(box.hidden, false);
      assert.equal(page.$("hotkey-manual-line").textContent, c.line);
      assert.equal(page.$("hotkey-manual-text").getAttribute("data-i18n"), c.text);
      assert.notEqual(page.$("hotkey-manual-text").textContent, "", "the line is introduced in words");
      page.$("hotkey-manual-copy").click();
      await flush();
      assert.deepEqual(plain(page.calls.filter((x) => x.command === "copy_text").map((x) => x.args.text)), [c.line]);
      assert.equal(page.$("hotkey-manual-copy").getAttribute("data-i18n"), "hotkey.copied");
      // Once a combination is bound, the line goes.
      state = "bound";
      page.$("hotkey-reset").click();
      await flush();
      assert.equal(box.hidden, true);
    });
  }
});

test("a bound, taken or refused combination shows no line, even if the host sent one", async () => {
  for (const state of ["bound", "taken", "invalid"]) {
    const page = await loadPage({ host: { set_global_shortcut: ({ accelerator }) => ({ state, accelerator, compositor: "sway", bindLine: "bindsym x" }) } });
    await flush();
    assert.equal(page.$("hotkey-manual").hidden, true, state);
  }
});
