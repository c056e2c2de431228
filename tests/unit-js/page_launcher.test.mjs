import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { loadPage, flush } from "./page_loader.mjs";

const I18N_SOURCE = readFileSync(new URL("../../src/i18n.js", import.meta.url), "utf8");

const customButtons = (page) => [...page.doc.querySelectorAll("#apps .app-btn-custom")];
const apps = (page) => JSON.parse(page.storage.getItem("zb-custom-apps"));
const shortcut = (id, name, app, enabled = true) => ({ id, name, app, enabled });
// The message shown right after a form's control (its field, or the button that adds).
const messageBeside = (page, id) => {
  const control = page.$(id);
  const holder = control.closest(".field") || control.parentElement;
  const line = holder.querySelector(".field-msg");
  return line ? line.textContent : "";
};

test("a click anywhere in a launcher button starts its program; elsewhere nothing", async () => {
  const page = await loadPage({ host: { open_app: ({ appName }) => { if (appName !== "calc.exe") throw "application non autorisée"; return null; } } });
  const before = page.calls.length;
  page.doc.querySelector('#apps [data-app="calc.exe"] svg').dispatchEvent(page.event("click"));
  page.$("apps").click();
  await flush();
  assert.deepEqual(JSON.parse(JSON.stringify(page.calls.slice(before))), [{ command: "open_app", args: { appName: "calc.exe" } }]);
  assert.equal(page.consoleErrors.length, 0);
  page.doc.querySelector('#apps [data-app="notepad.exe"]').click();
  await flush();
  assert.equal(page.consoleErrors.length, 1);
  assert.match(String(page.consoleErrors[0]), /application non autorisée/);
  assert.equal(page.$("toast").className, "toast hidden");
});

test("an unreadable shortcut list shows only the base buttons and stays stored until a shortcut is added", async () => {
  const page = await loadPage({ store: { "zb-custom-apps": "{broken" } });
  assert.equal(customButtons(page).length, 0);
  assert.equal(page.doc.querySelectorAll("#apps .app-btn").length, 6);
  assert.equal(page.storage.getItem("zb-custom-apps"), "{broken");
  page.$("shortcut-name").value = "Calc";
  page.$("shortcut-app").value = "calc.exe";
  page.$("add-shortcut-btn").click();
  assert.equal(apps(page).length, 1);
});

test("the shortcut form refuses blank names and programs outside the pattern", async () => {
  const page = await loadPage();
  const invalid = "Programme invalide (lettres, chiffres, . _ - + espace uniquement).";
  const cases = [
    ["  ", "calc.exe", "Donnez-lui un nom.", "shortcut-name"],
    ["X", "a".repeat(65), invalid],
    ["X", "a\\b", invalid],
    ["X", "c:calc", invalid],
    ["X", "   ", invalid],
    ["X", "é.exe", invalid],
  ];
  for (const [name, app, msg, field = "shortcut-app"] of cases) {
    page.$("shortcut-name").value = name;
    page.$("shortcut-app").value = app;
    page.key(page.$("shortcut-app"), "Enter");
    assert.equal(messageBeside(page, field), msg, JSON.stringify(app));
    assert.equal(page.$(field).getAttribute("aria-invalid"), "true");
    assert.equal(page.$("status-msg").textContent, "", "nothing in the banner over the panel");
    assert.equal(page.storage.getItem("zb-custom-apps"), null);
    // Typing in the field again takes its message away.
    page.$(field).dispatchEvent(page.event("input"));
    assert.equal(messageBeside(page, field), "");
  }
  for (const app of ["spotify", "chrome.exe", "My App+1_x-y", "a".repeat(64)]) {
    page.$("shortcut-name").value = "ok";
    page.$("shortcut-app").value = app;
    page.$("add-shortcut-btn").click();
    assert.equal(messageBeside(page, "add-shortcut-btn"), "Raccourci ajouté.", app);
  }
  await page.clock.advance(6000);
  assert.equal(messageBeside(page, "add-shortcut-btn"), "", "a message goes after its time");
  assert.equal(apps(page).length, 4);
});

test("Enter in the name field moves to the program field without adding", async () => {
  const page = await loadPage();
  page.$("shortcut-name").value = "X";
  page.key(page.$("shortcut-name"), "Enter");
  assert.equal(page.focused(page.$("shortcut-app")), true);
  assert.equal(page.storage.getItem("zb-custom-apps"), null);
  assert.equal(page.$("status-msg").textContent, "");
});

test("adding a shortcut stores it enabled, adds its bar button and its settings row", async () => {
  const page = await loadPage();
  page.$("shortcut-name").value = " Music ";
  page.$("shortcut-app").value = " spotify ";
  page.$("add-shortcut-btn").click();
  const [s] = apps(page);
  assert.match(s.id, /^\d{13}$/);
  assert.deepEqual({ name: s.name, app: s.app, enabled: s.enabled }, { name: "Music", app: "spotify", enabled: true });
  assert.equal(page.$("shortcut-name").value, "");
  assert.equal(page.$("shortcut-app").value, "");
  const [btn] = customButtons(page);
  assert.equal(btn.getAttribute("data-app"), "spotify");
  assert.equal(btn.title, "Music");
  assert.equal(btn.querySelector("img").getAttribute("class"), "favicon app-btn-icon");
  assert.equal(page.doc.querySelectorAll("#shortcut-list .shortcut-item").length, 7);
});

test("editing a row acts on the stored entry: blank names are kept, programs unchecked, switch and delete", async () => {
  const store = { "zb-custom-apps": JSON.stringify([shortcut("1", "Calc", "calc.exe"), shortcut("2", "Pad", "notepad.exe")]) };
  const page = await loadPage({ store });
  const row = () => [...page.doc.querySelectorAll("#shortcut-list .shortcut-item")].filter((r) => !r.classList.contains("base"))[0];
  const [nameInput, appInput] = row().querySelectorAll(".shortcut-input");

  page.change(nameInput, "   ");
  assert.equal(apps(page)[0].name, "Calc");
  assert.equal(nameInput.value, "   ", "the input shows what was typed");
  assert.equal(customButtons(page)[0].title, "Calc");

  page.change(nameInput, " Calculette ");
  page.change(appInput, " C:\\tools\\x.exe ");
  assert.deepEqual([apps(page)[0].name, apps(page)[0].app], ["Calculette", "C:\\tools\\x.exe"]);
  assert.equal(customButtons(page)[0].getAttribute("data-app"), "C:\\tools\\x.exe");

  page.change(row().querySelector('input[type="checkbox"]') || row().querySelector(".switch input"), false);
  assert.equal(apps(page)[0].enabled, false);
  assert.deepEqual(customButtons(page).map((b) => b.title), ["Pad"]);
  assert.equal(page.doc.querySelectorAll("#shortcut-list .shortcut-item").length, 8, "the row stays");

  row().querySelector(".engine-del").click();
  assert.deepEqual(apps(page).map((s) => s.id), ["2"]);
  assert.equal(page.doc.querySelectorAll("#shortcut-list .shortcut-item").length, 7);
});

test("a row whose entry left the store writes the list back unchanged", async () => {
  const page = await loadPage({ store: { "zb-custom-apps": JSON.stringify([shortcut("1", "Calc", "calc.exe")]) } });
  const input = page.doc.querySelector("#shortcut-list .shortcut-input");
  page.storage.setItem("zb-custom-apps", JSON.stringify([shortcut("9", "Other", "x.exe")]));
  page.change(input, "Renamed");
  assert.deepEqual(apps(page), [shortcut("9", "Other", "x.exe")]);
});

test("base rows name the program each button starts, in the page's language, and badges follow it", async () => {
  const page = await loadPage({ i18n: I18N_SOURCE, platform: "linux" });
  const rows = () => [...page.doc.querySelectorAll("#shortcut-list .shortcut-item.base")];
  const names = () => rows().map((r) => r.querySelector(".shortcut-name").textContent);
  assert.deepEqual(names(), ["Fichiers", "Terminal", "PowerShell", "Calculatrice", "Éditeur de texte", "Moniteur système"]);
  assert.deepEqual(rows().map((r) => r.querySelector(".shortcut-app").textContent),
    ["nautilus", "gnome-terminal", "pwsh", "gnome-calculator", "gedit", "gnome-system-monitor"]);
  for (const [code, expected] of [
    ["en", ["Files", "Terminal", "PowerShell", "Calculator", "Text Editor", "System Monitor"]],
    ["de", ["Dateien", "Terminal", "PowerShell", "Rechner", "Texteditor", "Systemmonitor"]],
    ["ar", ["الملفات", "الطرفية", "PowerShell", "الحاسبة", "محرر النصوص", "مراقب النظام"]],
  ]) {
    page.run(`lang = "${code}"; applyLanguageUI()`);
    assert.deepEqual(names(), expected, code);
    // The bar's buttons say the same as the list.
    assert.equal(page.doc.querySelector('#apps [data-app="explorer.exe"]').title, expected[0], code);
  }
  page.run('lang = "en"; applyLanguageUI()');
  assert.equal(rows()[0].querySelector(".shortcut-badge").textContent, "Default");
  // No Windows file name is left anywhere the person reads.
  assert.doesNotMatch(page.$("shortcut-list").textContent, /\.exe/);
  assert.doesNotMatch(page.$("shortcut-app").placeholder, /\.exe/);
});

test("a fixed button whose program is not installed is not offered; one the host could not answer for stays", async () => {
  const page = await loadPage({
    host: {
      app_program: ({ appName }) => {
        if (appName === "powershell.exe") return null;
        if (appName === "taskmgr.exe") throw "service de lancement indisponible";
        return "prog-" + appName;
      },
    },
  });
  const btn = (app) => page.doc.querySelector(`#apps [data-app="${app}"]`);
  assert.equal(btn("powershell.exe").hidden, true);
  assert.equal(btn("cmd.exe").hidden, false);
  assert.equal(btn("taskmgr.exe").hidden, false, "no answer is no reason to take a button away");
  const listed = [...page.doc.querySelectorAll("#shortcut-list .shortcut-item.base")].map((r) => r.dataset.app);
  assert.deepEqual(listed, ["explorer.exe", "cmd.exe", "calc.exe", "notepad.exe", "taskmgr.exe"]);
  assert.equal(page.doc.querySelector('#shortcut-list [data-app="taskmgr.exe"] .shortcut-app').textContent, "");
  // Each program was asked for once, by its allowed name.
  assert.deepEqual(page.calls.filter((c) => c.command === "app_program").map((c) => c.args.appName),
    ["explorer.exe", "cmd.exe", "powershell.exe", "calc.exe", "notepad.exe", "taskmgr.exe"]);
  page.run('lang = "en"; applyLanguageUI()');
  assert.equal(btn("powershell.exe").hidden, true, "a change of language brings nothing back");
  assert.equal(page.doc.querySelectorAll("#shortcut-list .shortcut-item.base").length, 5);
});

test("icons are asked once per program once answered, failures included, and fall back to the generic icon", async () => {
  const store = { "zb-custom-apps": JSON.stringify([shortcut("1", "S", "spotify"), shortcut("2", "C", "calc.exe")]) };
  const page = await loadPage({ store, host: { app_icon: ({ appName }) => { if (appName === "spotify") throw "icône introuvable"; return "data:image/png;base64,AAAA"; } } });
  const count = () => {
    const n = {};
    for (const c of page.calls) if (c.command === "app_icon") n[c.args.appName] = (n[c.args.appName] || 0) + 1;
    return n;
  };
  const afterStart = count();
  for (const l of ["en", "fr", "en"]) page.run(`lang = "${l}"; applyLanguageUI()`);
  page.change(page.doc.querySelector("#shortcut-list .switch input"), false);
  page.change(page.doc.querySelector("#shortcut-list .switch input"), true);
  await flush();
  assert.deepEqual(count(), afterStart, "no request after the first answers");
  const spotifyBtn = page.doc.querySelector('#apps [data-app="spotify"] img');
  const generic = page.run("GENERIC_APP_ICON");
  assert.equal(spotifyBtn.src, generic);
  assert.equal(page.doc.querySelector('#apps [data-app="calc.exe"].app-btn-custom img').src, "data:image/png;base64,AAAA");
  const decoded = decodeURIComponent(generic.slice(generic.indexOf(",") + 1));
  assert.equal((decoded.match(/<rect /g) || []).length, 4);
  assert.match(decoded, /stroke="#b791f6"/);
  const calcImg = page.doc.querySelector('#apps [data-app="calc.exe"].app-btn-custom img');
  calcImg.onerror();
  assert.equal(calcImg.src, generic, "an answer that does not load shows the generic icon");
});
