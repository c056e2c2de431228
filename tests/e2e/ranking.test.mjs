// The ranking of the results panel in the real program, typed with keys: applications found
// through a slip in their names, and a choice made three times for a text learnt, kept in the
// data folder and forgotten with the history. The entries are realistic copies of what Debian's
// desktops install, their programs stand-ins.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { App, waitFor } from "./lib/harness.mjs";
import { startDisplay, barReady, barWindow, click, type, keys, KEY } from "./lib/page_helpers.mjs";
import { homeWithPosition, cleanUp, pageSettled } from "./lib/window_helpers.mjs";
import { makeAppsTree } from "./lib/apps_tree.mjs";

const DOWN = "\uE015";

const ENTRIES = [
  { id: "org.gnome.Calculator.desktop", name: "Calculator", exec: "zb-calculator", icon: "zb-calc",
    extra: "Keywords=calculation;arithmetic;scientific;financial;\n" },
  { id: "org.gnome.Characters.desktop", name: "Characters", exec: "zb-characters", icon: "zb-chars",
    extra: "Keywords=characters;unicode;punctuation;math;letters;emoji;emoticon;symbols;\n" },
  { id: "debian-xterm.desktop", name: "XTerm", exec: "zb-xterm", icon: "zb-xterm",
    extra: "Keywords=shell;prompt;command;commandline;cmd;\n" },
  { id: "debian-uxterm.desktop", name: "UXTerm", exec: "zb-uxterm", icon: "zb-xterm" },
  { id: "libreoffice-writer.desktop", name: "LibreOffice Writer", exec: "zb-writer", icon: "zb-writer",
    extra: "GenericName=Word Processor\nKeywords=Text;Letter;Fax;Document;OpenDocument Text;Microsoft Word;\n" },
  { id: "org.gnome.TextEditor.desktop", name: "Text Editor", exec: "zb-text-editor", icon: "zb-editor",
    extra: "Keywords=text;editor;plaintext;write;\n" },
  { id: "org.gnome.Terminal.desktop", name: "Terminal", exec: "zb-terminal", icon: "zb-terminal",
    extra: "Keywords=shell;prompt;command;commandline;cmd;\n" },
  { id: "vim.desktop", name: "Vim", exec: "zb-vim", icon: "zb-vim", extra: "GenericName=Text Editor\nKeywords=Text;editor;\n" },
  { id: "firefox-esr.desktop", name: "Firefox ESR", exec: "zb-firefox", icon: "zb-firefox",
    extra: "GenericName=Web Browser\nActions=new-window;new-private-window;\n\n" +
      "[Desktop Action new-window]\nName=New Window\nExec=zb-firefox --new-window\n\n" +
      "[Desktop Action new-private-window]\nName=New Private Window\nExec=zb-firefox --private-window\n" },
];

const appRows = (app) =>
  app.exec(`return [...document.querySelectorAll('#search-history .result-app')].map((r) => r.textContent)`);
const allRows = (app) =>
  app.exec(`return [...document.querySelectorAll('#search-history [role="option"]')].map((r) => r.textContent)`);

/** Types the text into an emptied box with keys, and waits until every kind has answered it. */
async function typed(app, text) {
  const w = await app.window("main");
  await app.display.x("xdotool", ["windowactivate", "--sync", w.id]).catch(() => {});
  await app.exec(`const i = document.getElementById("search-input"); i.blur(); i.value = "";`);
  await click(app, "#search-input");
  if (text) await type(app, "#search-input", text);
  await waitFor(
    () => app.exec(`const list = document.getElementById("search-results");
      return document.getElementById("search-input").value === ${JSON.stringify(text)} && list !== null &&
        list.getAttribute("aria-busy") === "false" && !document.getElementById("search-history").classList.contains("hidden");`),
    { what: `the answers for ${text}` },
  );
}

/** Moves the highlight down to the row showing `name` and presses Enter on it. */
async function chooseWithKeys(app, name) {
  for (let i = 0; i < 12; i++) {
    const active = await app.exec(`const id = document.getElementById("search-input").getAttribute("aria-activedescendant");
      return id ? document.getElementById(id).textContent : null;`);
    if (active === name) {
      await keys(app, KEY.Enter);
      return;
    }
    await keys(app, DOWN);
  }
  assert.fail(`no row ${name} reached by the arrows: ${(await allRows(app)).join(" | ")}`);
}

describe("ranking that forgives slips and learns choices", () => {
  let display, app, home, tree, choicesFile;

  before(async () => {
    display = await startDisplay({ width: 1920, height: 1080 });
    ({ home } = homeWithPosition("0 0"));
    tree = makeAppsTree(home, ENTRIES);
    // The machine's own entries are there too; these, with the same identifiers as Debian's
    // (vim.desktop, debian-xterm.desktop), come first and start stand-ins.
    const env = tree.env;
    choicesFile = join(home.env.XDG_DATA_HOME, "com.zibrel.toolbar", "choices.json");
    app = new App(display, { home, env });
    await app.start();
    await app.use("index.html");
    await barReady(app);
    await barWindow(app);
    await pageSettled(app);
  });
  after(() => cleanUp({ display, app, home: app?.home }));

  test("a slip in an application's name still offers it first among the applications, under the web search", async () => {
    const cases = [
      ["calcualtor", "Calculator"],
      ["charcters", "Characters"],
      ["xtrem", "XTerm"],
      ["libreofice writer", "LibreOffice Writer"],
      ["Calculatr", "Calculator"],
      ["tex editor", "Text Editor"],
    ];
    for (const [text, name] of cases) {
      await typed(app, text);
      const apps = await appRows(app);
      assert.equal(apps[0], name, `${text}: ${apps.join(" | ")}`);
      assert.match((await allRows(app))[0], /^Rechercher /, `${text}: the web search stays first for a plain word`);
    }
    await keys(app, KEY.Escape);
  });

  test("an application's own action is found by its name and started from its row with the keys", async () => {
    await typed(app, "private window");
    assert.equal((await appRows(app))[0], "Firefox ESRNew Private Window");
    await chooseWithKeys(app, "Firefox ESRNew Private Window");
    await waitFor(() => existsSync(tree.log) && readFileSync(tree.log, "utf8").includes("zb-firefox\t--private-window\n"),
      { what: "the action's command started" });
    assert.ok(!readFileSync(tree.log, "utf8").includes("zb-firefox\t\n"), "not the application's own command");
  });

  test("chosen three times for \"te\", Vim comes first for \"te\" and \"t\"; the history's clearing forgets it", async () => {
    await typed(app, "te");
    assert.notEqual((await appRows(app))[0], "Vim", "not first before it was chosen");
    for (let i = 1; i <= 3; i++) {
      await typed(app, "te");
      await chooseWithKeys(app, "Vim");
      await waitFor(() => existsSync(tree.log) && readFileSync(tree.log, "utf8").split("\n").filter((l) => l.startsWith("zb-vim")).length === i,
        { what: `Vim started ${i} times` });
    }
    const kept = JSON.parse(readFileSync(choicesFile, "utf8"));
    const forTe = kept.choices.filter((c) => c[0] === "te");
    assert.deepEqual(forTe.map((c) => [c[0], c[1]]), [["te", "app:vim.desktop"]], "kept in the data folder");
    assert.ok(forTe[0][2] > 2.99 && forTe[0][2] <= 3, `three choices, faded by the seconds between them: ${forTe[0][2]}`);

    await typed(app, "te");
    assert.equal((await allRows(app))[0], "Vim", "chosen for exactly this text: above the web search");
    await typed(app, "t");
    assert.equal((await appRows(app))[0], "Vim", "first among the applications for a beginning of the text");
    assert.match((await allRows(app))[0], /^Rechercher /, "the web search keeps the first row for a beginning");

    // An empty box shows the history with its clear button.
    await typed(app, "");
    await click(app, ".history-clear");
    await waitFor(() => JSON.parse(readFileSync(choicesFile, "utf8")).choices.length === 0, { what: "the choices forgotten" });
    await typed(app, "te");
    assert.notEqual((await appRows(app))[0], "Vim");
    await keys(app, KEY.Escape);
  });
});
