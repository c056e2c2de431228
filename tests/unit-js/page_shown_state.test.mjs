// What the page shows agrees with what happens: a shortcut row's icon after its program is
// edited, the weather widget after a city change, and the launcher's overflow menu.
import { test } from "node:test";
import assert from "node:assert/strict";
import { loadPage, flush } from "./page_loader.mjs";

const icon = (app) => "data:image/png;base64," + Buffer.from(app).toString("base64");

test("a custom row's icon follows an edit of its program; a blank edit keeps the icon", async () => {
  const store = { "zb-custom-apps": JSON.stringify([{ id: "1", name: "Edit", app: "notepad.exe", enabled: true }]) };
  const page = await loadPage({ store });
  const row = () => [...page.doc.querySelectorAll("#shortcut-list .shortcut-item")].at(-1);
  const img = row().querySelector(".shortcut-icon");
  assert.equal(img.src, icon("notepad.exe"));
  const [, appInput] = row().querySelectorAll(".shortcut-input");
  page.change(appInput, "  calc.exe ");
  await flush();
  assert.equal(img.src, icon("calc.exe"));
  assert.equal(page.doc.querySelector("#apps .app-btn-custom img").src, icon("calc.exe"), "the bar button agrees");
  page.change(appInput, "   ");
  await flush();
  assert.equal(img.src, icon("calc.exe"));
});

test("after a city change where both sources fail, the widget says in words that the new city's weather is unavailable", async () => {
  let failing = false;
  const page = await loadPage({
    host: {
      get_weather: ({ city }) => {
        if (failing) throw "réseau: offline";
        return { temp: "21", condition: "Sunny", city, icon: "☀️" };
      },
    },
  });
  const widget = () => [page.$("weather-icon").textContent, page.$("weather-temp").textContent, page.$("weather").title];
  assert.deepEqual(widget(), ["☀️", "21°", "Paris — Sunny"]);
  failing = true;
  page.change(page.$("weather-city"), "Oslo");
  await flush();
  assert.deepEqual(widget(), ["⛅", "Météo indisponible", "Oslo — Météo indisponible"]);
  assert.ok(page.$("weather").classList.contains("unavailable"));
  // The words follow the language; a report coming back takes them away.
  page.run('lang = "en"; applyLanguageUI()');
  assert.deepEqual(widget(), ["⛅", "Weather unavailable", "Oslo — Weather unavailable"]);
  failing = false;
  page.change(page.$("weather-city"), "Oslo");
  await flush();
  assert.deepEqual(widget(), ["☀️", "21°", "Oslo — Sunny"]);
  assert.ok(!page.$("weather").classList.contains("unavailable"));
  page.run('lang = "fr"; applyLanguageUI()');
  assert.equal(page.$("weather-temp").textContent, "21°", "a change of language leaves a report as it is");
});

test("a late answer for the previous city does not cover the new city's", async () => {
  const pending = [];
  const page = await loadPage({
    host: { get_weather: ({ city }) => new Promise((resolve) => pending.push(() => resolve({ temp: city === "Paris" ? "5" : "30", condition: "", city, icon: "☀️" }))) },
  });
  page.change(page.$("weather-city"), "Dakar");
  await flush();
  pending[1]();
  await flush();
  pending[0]();
  await flush();
  assert.deepEqual([page.$("weather-temp").textContent, page.$("weather").title], ["30°", "Dakar — "]);
});

function withOverflow(page, { scroll, client }) {
  const bar = page.doc.querySelector(".bar");
  page.layout(bar, { rect: { height: 64 }, scrollWidth: scroll, clientWidth: client });
  // Custom buttons 38 wide, 4 apart, after the base ones.
  page.doc.querySelectorAll("#apps .app-btn").forEach((b, i) => page.layout(b, { rect: { left: 400 + i * 42, width: 38 } }));
}

test("custom buttons leave the bar from the end by the width missing, then the built-in ones, and the menu starts them", async () => {
  const apps = Array.from({ length: 5 }, (_, i) => ({ id: String(i), name: `App ${i}`, app: `app${i}`, enabled: true }));
  const page = await loadPage({ store: { "zb-custom-apps": JSON.stringify(apps) } });
  const out = () => [...page.doc.querySelectorAll("#apps .app-btn-overflow")].map((b) => b.title);
  assert.deepEqual(out(), [], "nothing overflows without a layout");
  assert.ok(page.$("apps-more").classList.contains("hidden"));

  const cases = [
    [{ scroll: 1300, client: 1300 }, []],
    [{ scroll: 1301, client: 1300 }, ["App 4"]],
    [{ scroll: 1342, client: 1300 }, ["App 4"]],
    [{ scroll: 1343, client: 1300 }, ["App 3", "App 4"]],
    [{ scroll: 1510, client: 1300 }, ["App 0", "App 1", "App 2", "App 3", "App 4"]],
    // Once every shortcut is out, the built-in buttons follow from the end.
    [{ scroll: 1511, client: 1300 }, ["Gestionnaire des tâches", "App 0", "App 1", "App 2", "App 3", "App 4"]],
    [{ scroll: 2000, client: 1300 }, ["Explorateur", "Terminal", "PowerShell", "Calculatrice", "Bloc-notes", "Gestionnaire des tâches", "App 0", "App 1", "App 2", "App 3", "App 4"]],
  ];
  for (const [layout, hidden] of cases) {
    withOverflow(page, layout);
    page.windowEvent("resize");
    assert.deepEqual(out(), hidden, JSON.stringify(layout));
    assert.equal(page.$("apps-more").classList.contains("hidden"), hidden.length === 0, JSON.stringify(layout));
  }

  withOverflow(page, { scroll: 1343, client: 1300 });
  page.windowEvent("resize");
  page.$("apps-more").dispatchEvent(page.event("click", { detail: 1 }));
  const items = [...page.doc.querySelectorAll("#apps-menu .apps-menu-item")];
  assert.deepEqual(items.map((i) => [i.dataset.app, i.title]), [["app3", "App 3"], ["app4", "App 4"]]);
  assert.equal(page.$("apps-more").getAttribute("aria-expanded"), "true");
  items[1].click();
  await flush();
  assert.deepEqual(page.calls.filter((c) => c.command === "open_app").map((c) => c.args.appName), ["app4"]);
  assert.ok(page.$("apps-menu").classList.contains("hidden"), "the menu closes once a program is started");

  // A refresh of the widgets refits the bar; an unchanged menu keeps its items (and the focus on one).
  page.$("apps-more").click();
  const before = [...page.doc.querySelectorAll("#apps-menu .apps-menu-item")];
  await page.clock.advance(5000);
  assert.ok(page.commands().filter((c) => c === "get_system_stats").length >= 2, "the load was refreshed");
  const after = [...page.doc.querySelectorAll("#apps-menu .apps-menu-item")];
  assert.equal(after.length, 2);
  assert.ok(after.every((item, i) => item === before[i]), "the items were rebuilt");
  // The open menu has grown the window: the bar keeps its fit under it, so nothing the menu
  // lists comes back into the bar unseen; once the menu has given the window back, it is fitted again.
  assert.ok(page.commands().includes("open_results"), "the menu asked for the window to grow");
  withOverflow(page, { scroll: 1301, client: 1300 });
  page.windowEvent("resize");
  assert.deepEqual([...page.doc.querySelectorAll("#apps-menu .apps-menu-item")].map((i) => i.dataset.app), ["app3", "app4"], "the fit holds under the open menu");
  page.$("apps-more").click();
  await flush();
  assert.ok(page.commands().includes("close_results"), "the menu gave the window back");
  page.windowEvent("resize");
  assert.deepEqual(out(), ["App 4"], "fitted again once the menu is closed");

  // A window grown for the results panel keeps the bar's width: the fit holds there, while a
  // window still at a panel's size after the settings is not measured.
  page.setInnerHeight(400);
  page.$("search-input").focus(); // the results panel opens and asks for the window to grow
  await flush(); // once it knows which way it opens
  withOverflow(page, { scroll: 1343, client: 1300 });
  page.windowEvent("resize");
  assert.deepEqual(out(), ["App 3", "App 4"], "fitted under an open results panel");
  page.key(page.$("search-input"), "Escape"); // and closes, giving the window back
  page.windowEvent("resize");
  assert.deepEqual(out(), [], "not measured in a panel-sized window");
  page.setInnerHeight(64);
  withOverflow(page, { scroll: 1343, client: 1300 });
  page.windowEvent("resize");

  // Escape closes an open menu before anything else.
  page.$("apps-more").click();
  page.doc.dispatchEvent(page.event("keydown", { key: "Escape" }));
  assert.ok(page.$("apps-menu").classList.contains("hidden"));
});

test("a closed panel's window is painted in the panel's colour until the host has shrunk it to the bar", async () => {
  const page = await loadPage({ host: { restore_bar: () => null, set_ui_mode: () => null } });
  const root = page.doc.documentElement;
  page.layout(page.doc.querySelector(".bar"), { rect: { height: 64 } });
  const leaving = () => root.classList.contains("panel-leaving");
  const cases = [
    ["settings", "settings-btn", () => page.$("modal-close").click()],
    ["picker", "site-current", () => page.$("picker-close").click()],
  ];
  for (const [what, opener, close] of cases) {
    page.$(opener).click();
    await flush();
    assert.equal(leaving(), false, `${what} open`);
    close();
    await flush();
    assert.equal(leaving(), true, `${what} closed in a window still at its size`);
    page.setInnerHeight(640);
    page.windowEvent("resize");
    assert.equal(leaving(), true, `${what}: a resize to another panel size`);
    page.setInnerHeight(64);
    page.windowEvent("resize");
    assert.equal(leaving(), false, `${what}: back at the bar's size`);
    page.setInnerHeight(64);
  }
  // A window the host never shrinks loses the colour after a while all the same.
  page.$("settings-btn").click();
  await flush();
  page.$("modal-close").click();
  await flush();
  await page.clock.advance(2900);
  assert.equal(leaving(), true);
  await page.clock.advance(200);
  assert.equal(leaving(), false);
});
