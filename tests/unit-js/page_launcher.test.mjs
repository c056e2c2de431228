import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { loadPage, flush } from "./page_loader.mjs";

const I18N = readFileSync(new URL("../../src/i18n.js", import.meta.url), "utf8");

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
  const page = await loadPage({ i18n: I18N, host: { open_app: ({ appName }) => { if (appName !== "calc.exe") throw "application non autorisée"; return null; } } });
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
  // The person sees it too, named by the button's own name, in the page's words.
  assert.equal(page.$("toast").className, "toast ko");
  assert.equal(page.$("toast").textContent, "Bloc-notes — Application introuvable.");
});

test("a failed launch shows a toast naming the failure in the page's language, a system text as \"could not be started\"", async () => {
  const cases = [
    ["fr", "Aucun fichier ou dossier de ce type (os error 2)", "Bloc-notes — Le programme n'a pas pu être démarré."],
    ["en", "No such file or directory (os error 2)", "Notepad — The program could not be started."],
    ["de", "application introuvable", "Editor — Anwendung nicht gefunden."],
    ["ar", "trop de lancements à la suite, réessayez dans un instant", null],
  ];
  for (const [lang, error, shown] of cases) {
    const page = await loadPage({ i18n: I18N, store: { "zb-lang": lang }, host: { open_app: () => { throw error; } } });
    page.doc.querySelector('#apps [data-app="notepad.exe"]').click();
    await flush();
    const toast = page.$("toast");
    assert.equal(toast.className, "toast ko", lang);
    if (shown) assert.equal(toast.textContent, shown, lang);
    else assert.ok(toast.textContent.endsWith(page.run(`t("error.busy", "ar")`)), toast.textContent);
  }
});

test("a shortcut whose application has gone says so when its button is clicked", async () => {
  const page = await loadPage({
    i18n: I18N,
    store: { "zb-custom-apps": JSON.stringify([shortcut("1", "My Term", "org.example.Term.desktop")]) },
    host: { open_app: () => { throw "application introuvable"; } },
  });
  customButtons(page)[0].click();
  await flush();
  assert.equal(page.$("toast").textContent, "My Term — Application introuvable.");
});

test("an unreadable shortcut list shows only the base buttons and stays stored until a shortcut is added", async () => {
  const page = await loadPage({ store: { "zb-custom-apps": "{broken" }, host: { search_apps: () => [{ id: "org.example.Calc.desktop", name: "Calc", icon: "" }] } });
  assert.equal(customButtons(page).length, 0);
  assert.equal(page.doc.querySelectorAll("#apps .app-btn").length, 6);
  assert.equal(page.storage.getItem("zb-custom-apps"), "{broken");
  page.$("shortcut-name").value = "Calc";
  page.$("shortcut-app").value = "calc";
  page.$("add-shortcut-btn").click();
  await flush();
  assert.equal(apps(page).length, 1);
});

// What the host's search answers for the typed programs below: each with the program its entry
// runs and where that is.
const INSTALLED = [
  { id: "org.example.Term.desktop", name: "Demo Term", icon: "", program: "xterm", path: "/usr/bin/xterm" },
  { id: "spotify.desktop", name: "Spotify", icon: "", program: "/opt/spotify/bin/spotify", path: "/opt/spotify/bin/spotify" },
];

test("a typed program is stored as the installed application it names, or refused beside the field", async () => {
  const page = await loadPage({ i18n: I18N, host: { search_apps: () => INSTALLED } });
  const unknown = "Aucune application installée ne porte ce nom.";
  const invalid = "Programme invalide (lettres, chiffres, . _ - + espace uniquement).";
  const cases = [
    // [name, typed program, stored id or null, the form's own message, message beside the program field]
    ["  ", "xterm", null, "Donnez-lui un nom.", ""],
    ["X", "   ", null, "", invalid],
    ["X", "xcalc", null, "", unknown],
    ["X", "/usr/local/bin/xterm", null, "", unknown],
    ["X", "/usr/bin/xterm/", null, "", unknown],
    ["X", "Demo", null, "", unknown],
    ["T", "xterm", "org.example.Term.desktop", "Raccourci ajouté.", ""],
    ["T", "/usr/bin/xterm", "org.example.Term.desktop", "Raccourci ajouté.", ""],
    ["T", "demo term", "org.example.Term.desktop", "Raccourci ajouté.", ""],
    ["T", "org.example.Term", "org.example.Term.desktop", "Raccourci ajouté.", ""],
    ["T", "org.example.Term.desktop", "org.example.Term.desktop", "Raccourci ajouté.", ""],
    ["S", "spotify", "spotify.desktop", "Raccourci ajouté.", ""],
    ["S", "/opt/spotify/bin/spotify", "spotify.desktop", "Raccourci ajouté.", ""],
  ];
  let stored = 0;
  for (const [name, typed, id, status, beside] of cases) {
    // The form's earlier message goes after its time.
    await page.clock.advance(6000);
    page.$("shortcut-name").value = name;
    page.$("shortcut-app").value = typed;
    page.key(page.$("shortcut-app"), "Enter");
    await flush();
    const what = JSON.stringify([name, typed]);
    assert.equal(messageBeside(page, "shortcut-name") || messageBeside(page, "add-shortcut-btn"), status, what);
    assert.equal(page.$("status-msg").textContent, "", "nothing in the banner over the panel");
    assert.equal(page.$("shortcut-app-msg").textContent, beside, what);
    assert.equal(page.$("shortcut-app-msg").previousElementSibling, page.$("shortcut-app"), "the message sits right after the field");
    const list = JSON.parse(page.storage.getItem("zb-custom-apps") || "[]");
    if (id) stored++;
    assert.equal(list.length, stored, what);
    if (id) assert.equal(list.at(-1).app, id, what);
  }
});

test("a typed program is refused when the host cannot search, and a later add wins over a slow earlier one", async () => {
  let answer = null;
  const page = await loadPage({ host: { search_apps: ({ query }) => (query === "slow" ? new Promise((r) => (answer = r)) : INSTALLED) } });
  page.$("shortcut-name").value = "A";
  page.$("shortcut-app").value = "slow";
  page.$("add-shortcut-btn").click();
  page.$("shortcut-app").value = "xterm";
  page.$("add-shortcut-btn").click();
  await flush();
  answer([{ id: "slow.desktop", name: "slow", icon: "" }]);
  await flush();
  const list = JSON.parse(page.storage.getItem("zb-custom-apps"));
  assert.deepEqual(list.map((s) => s.app), ["org.example.Term.desktop"]);

  const failing = await loadPage({ i18n: I18N, host: { search_apps: () => { throw "service d'applications indisponible"; } } });
  failing.$("shortcut-name").value = "A";
  failing.$("shortcut-app").value = "xterm";
  failing.$("add-shortcut-btn").click();
  await flush();
  assert.equal(failing.storage.getItem("zb-custom-apps"), null);
  assert.equal(failing.$("shortcut-app-msg").textContent, "Aucune application installée ne porte ce nom.");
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
  const page = await loadPage({ host: { search_apps: () => INSTALLED } });
  page.$("shortcut-name").value = " Music ";
  page.$("shortcut-app").value = " spotify ";
  page.$("add-shortcut-btn").click();
  await flush();
  const [s] = apps(page);
  assert.match(s.id, /^\d{13}$/);
  assert.deepEqual({ name: s.name, app: s.app, enabled: s.enabled }, { name: "Music", app: "spotify.desktop", enabled: true });
  assert.equal(page.$("shortcut-name").value, "");
  assert.equal(page.$("shortcut-app").value, "");
  const [btn] = customButtons(page);
  assert.equal(btn.getAttribute("data-app"), "spotify.desktop");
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
