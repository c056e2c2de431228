// The launcher and the status widgets in the real program: programs started through the host
// (stand-ins on PATH), the shortcut form and list, the icon cache counted at the bridge, the
// load widget from the host's numbers, and the weather from a local service, or from the second
// source the host asks when the first fails.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor, sleep, makeHome } from "./lib/harness.mjs";
import { startLoopbackServer } from "./lib/loopback_server.mjs";
import { makeAppsTree } from "./lib/apps_tree.mjs";
import {
  startDisplay,
  startBar,
  startWeatherServer,
  j1,
  click,
  type,
  clearField,
  keys,
  KEY,
  store,
  look,
  openSettings,
  closeSettings,
  openShadow,
  inShadow,
  shadowLog,
  closeShadow,
} from "./lib/page_helpers.mjs";

const INVALID = "Programme invalide (lettres, chiffres, . _ - + espace uniquement).";
const UNKNOWN = "Aucune application installée ne porte ce nom.";
// The installed applications the shortcuts name; each program a stand-in that records its start.
const INSTALLED = [
  { id: "spotify.desktop", name: "Spotify", exec: "spotify-player" },
  { id: "org.example.Calculator.desktop", name: "Calculator", exec: "calc-tool" },
  { id: "org.example.Long.desktop", name: "Long", exec: "a".repeat(60) },
];
// The fixed buttons' names under Linux, in French.
const BASE_NAMES = ["Fichiers", "Terminal", "PowerShell", "Calculatrice", "Éditeur de texte", "Moniteur système"];
// The recording copy of the page has no platform from its bridge: it reads the plain catalogue.
const COPY_NAMES = ["Explorateur", "Terminal", "PowerShell", "Calculatrice", "Bloc-notes", "Gestionnaire des tâches"];
const COPY_NAMES_EN = ["File Explorer", "Terminal", "PowerShell", "Calculator", "Notepad", "Task Manager"];

describe("launcher and status widgets", () => {
  let display;
  let weather;
  let app;
  let programs;
  let tree;

  const apps = () =>
    app.exec(`return [...document.querySelectorAll("#apps .app-btn-custom")].map((b) => [b.dataset.app, b.title])`);
  const rows = () =>
    app.exec(`return [...document.querySelectorAll("#shortcut-list .shortcut-item:not(.base)")].map((r) => {
      const [name, prog] = r.querySelectorAll(".shortcut-input");
      return [name.value, prog.value, r.querySelector("input[type=checkbox]").checked];
    })`);
  const storedApps = async () => JSON.parse((await store(app))["zb-custom-apps"] || "[]");
  const callsOf = (name) => programs.calls().filter((c) => c[0] === name);
  /** How often an installed application's program has started. */
  const started = (exec) => (existsSync(tree.log) ? readFileSync(tree.log, "utf8").split("\n").filter((l) => l.split("\t")[0] === exec).length : 0);

  async function addShortcut(name, program, how = "button") {
    await clearField(app, "#shortcut-name");
    await clearField(app, "#shortcut-app");
    if (name) await type(app, "#shortcut-name", name);
    if (program) await type(app, "#shortcut-app", program);
    // The messages beside a field or a button go; the program field keeps its own line, which the form clears itself.
    await app.exec(`document.querySelectorAll("#section-shortcuts .field-msg:not(#shortcut-app-msg)").forEach((m) => m.remove())`);
    if (how === "button") await click(app, "#add-shortcut-btn");
    else await keys(app, KEY.Enter);
    // A typed program is resolved to its application by the host's search before it is stored.
    await sleep(400);
    return formMessage();
  }
  const besideProgram = () => app.exec(`return document.getElementById("shortcut-app-msg").textContent`);
  // The form's message that speaks now, beside the field or the button it is about.
  const formMessage = () =>
    app.exec(`const l = [...document.querySelectorAll("#section-shortcuts .field-msg")].find((m) => m.textContent); return l ? [l.textContent, l.className] : ["", ""]`);
  /** Edits a field of the custom row at `index` and commits it with Tab, as a user would. */
  async function editRow(index, field, text) {
    const css = `#shortcut-list .shortcut-item:not(.base):nth-of-type(${7 + index}) .shortcut-input:nth-of-type(${field === "name" ? 1 : 2})`;
    await clearField(app, css);
    await type(app, css, text + KEY.Tab);
  }

  // The weather's second source: a place search, then a forecast, as `secondSource` answers them.
  let secondSource = { geo: {}, forecast: {} };
  let second;

  before(async () => {
    display = await startDisplay();
    weather = await startWeatherServer();
    second = await startLoopbackServer(
      (url, req) => req.url,
      (path) => ({ body: path.startsWith("/v1/search") ? secondSource.geo : secondSource.forecast }),
    );
    const home = makeHome();
    tree = makeAppsTree(home, INSTALLED);
    ({ app, programs } = await startBar(display, {
      home,
      weatherBase: weather.base,
      // pwsh: PowerShell's button is offered only where its shell is installed.
      standIns: ["gnome-calculator", "nautilus", "spotify", "pwsh"],
      env: {
        ZB_WEATHER_FALLBACK_BASE: second.base,
        XDG_DATA_DIRS: tree.env.XDG_DATA_DIRS,
        // The stand-ins first, then the installed applications' programs.
        PATH: `${join(home.home, "standins")}:${join(home.home, "apps-bin")}:${process.env.PATH}`,
      },
    }));
  });

  after(async () => {
    await app?.stop();
    await weather?.close();
    await second?.close();
    await display?.stop();
  });

  test("a base button starts its program through the host", async () => {
    // The bar's own page names each fixed button for the Linux program it starts.
    assert.deepEqual(await app.exec(`return [...document.querySelectorAll("#apps .app-btn:not(.app-btn-custom)")].map((b) => b.title)`), BASE_NAMES);
    await click(app, '#apps .app-btn[data-app="calc.exe"]');
    await waitFor(() => callsOf("gnome-calculator").length === 1, { what: "the calculator started" });
    await click(app, '#apps .app-btn[data-app="explorer.exe"]');
    const [explorer] = await waitFor(() => (callsOf("nautilus").length ? callsOf("nautilus") : null), { what: "the file manager" });
    assert.equal(explorer[1], app.home);
  });

  test("the shortcut form refuses programs no installed application answers to and blank names, and stores the ones it names", async () => {
    await openSettings(app);
    const refusals = [
      ["Long", "a".repeat(65), UNKNOWN],
      ["Slash", "a\\b", UNKNOWN],
      ["Colon", "c:", UNKNOWN],
      ["Quote", 'a"b', UNKNOWN],
      ["Windows", "calc.exe", UNKNOWN],
      ["Empty", "", INVALID],
    ];
    for (const [name, program, msg] of refusals) {
      await addShortcut(name, program);
      assert.equal(await besideProgram(), msg, `"${name}" "${program}"`);
      assert.equal((await store(app))["zb-custom-apps"], undefined);
    }
    assert.deepEqual(await addShortcut("   ", "spotify"), ["Donnez-lui un nom.", "field-msg ko"]);
    // Enter in the name field only moves on to the program field.
    await clearField(app, "#shortcut-app");
    await clearField(app, "#shortcut-name");
    await type(app, "#shortcut-name", "Musique" + KEY.Enter);
    assert.equal(await app.exec(`return document.activeElement.id`), "shortcut-app");
    assert.equal((await store(app))["zb-custom-apps"], undefined);
    await type(app, "#shortcut-app", "spotify" + KEY.Enter);
    await waitFor(async () => (await storedApps()).length === 1 || null, { what: "the first shortcut stored" });
    assert.deepEqual(await formMessage(), ["Raccourci ajouté.", "field-msg ok"]);
    assert.equal(await besideProgram(), "");
    const longest = "a".repeat(60);
    assert.deepEqual(await addShortcut("Le plus long", longest), ["Raccourci ajouté.", "field-msg ok"]);
    assert.deepEqual(await addShortcut(" Calc 2 ", " Calculator "), ["Raccourci ajouté.", "field-msg ok"]);
    const list = await storedApps();
    const ids = ["spotify.desktop", "org.example.Long.desktop", "org.example.Calculator.desktop"];
    assert.deepEqual(
      list.map(({ name, app: a, enabled }) => [name, a, enabled]),
      [["Musique", ids[0], true], ["Le plus long", ids[1], true], ["Calc 2", ids[2], true]],
    );
    for (const s of list) assert.match(s.id, /^\d{13}$/);
    assert.deepEqual(await rows(), [["Musique", ids[0], true], ["Le plus long", ids[1], true], ["Calc 2", ids[2], true]]);
    assert.deepEqual(await app.exec(`return [document.getElementById("shortcut-name").value, document.getElementById("shortcut-app").value]`), ["", ""]);
    await closeSettings(app);
    assert.deepEqual(await apps(), [[ids[0], "Musique"], [ids[1], "Le plus long"], [ids[2], "Calc 2"]]);
  });

  test("a shortcut starts the application it names; one stored by a name no application answers to says so", async () => {
    await click(app, '#apps .app-btn-custom[data-app="spotify.desktop"]');
    await waitFor(() => started("spotify-player") === 1 || null, { what: "the player started" });
    await click(app, '#apps .app-btn-custom[data-app="org.example.Calculator.desktop"]');
    await waitFor(() => started("calc-tool") === 1 || null, { what: "the calculator started" });
    assert.equal((await look(app, ["toast"])).toast.cls, "toast hidden", "nothing to say");
    // A shortcut an earlier version stored by a bare name: refused by the host, and the person
    // reads why.
    const list = await storedApps();
    await app.exec(`localStorage.setItem("zb-custom-apps", arguments[0]); renderApps();`,
      [JSON.stringify([...list, { id: "1700000000009", name: "Old", app: "spotify", enabled: true }])]);
    await click(app, '#apps .app-btn-custom[data-app="spotify"]');
    const toast = await waitFor(async () => {
      const t = (await look(app, ["toast"])).toast;
      return t.cls === "toast ko" ? t.text : null;
    }, { what: "the toast" });
    assert.equal(toast, "Old — Application introuvable.");
    await sleep(300);
    assert.equal(callsOf("spotify").length, 0, "the refused name started nothing");
    await app.exec(`localStorage.setItem("zb-custom-apps", arguments[0]); renderApps();`, [JSON.stringify(list)]);
  });

  test("list edits: blank names are ignored, programs are not checked, a switched-off shortcut keeps its row, delete removes both", async () => {
    await openSettings(app);
    await editRow(0, "name", "   ");
    assert.equal((await storedApps())[0].name, "Musique");
    assert.equal((await rows())[0][0], "   ", "the field keeps what was typed");
    assert.deepEqual((await apps())[0], ["spotify.desktop", "Musique"]);
    await editRow(0, "name", " Radio ");
    await editRow(0, "program", "bad\\name");
    assert.deepEqual([(await storedApps())[0].name, (await storedApps())[0].app], ["Radio", "bad\\name"]);
    assert.deepEqual((await apps())[0], ["bad\\name", "Radio"]);

    await click(app, "#shortcut-list .shortcut-item:not(.base):nth-of-type(7) label.switch");
    assert.equal((await storedApps())[0].enabled, false);
    assert.deepEqual((await apps()).map((a) => a[1]), ["Le plus long", "Calc 2"]);
    assert.equal((await rows()).length, 3, "the row stays");
    assert.equal((await rows())[0][2], false);

    await click(app, "#shortcut-list .shortcut-item:not(.base):nth-of-type(8) .engine-del");
    assert.deepEqual((await storedApps()).map((s) => s.name), ["Radio", "Calc 2"]);
    assert.deepEqual((await rows()).map((r) => r[0]), ["Radio", "Calc 2"]);
    assert.deepEqual((await apps()).map((a) => a[1]), ["Calc 2"]);
    await closeSettings(app);
  });

  test("program icons: asked once per program across language changes; the generic icon where there is none", async () => {
    await openShadow(app);
    await waitFor(async () => (await shadowLog(app)).filter((e) => e.command === "app_icon" && "settled" in e).length >= 9, {
      what: "the copy's icons",
    });
    const icons = async () => (await shadowLog(app)).filter((e) => e.command === "app_icon").map((e) => e.args.appName);
    const first = await icons();
    for (const code of ["en", "ja", "ar", "fr"]) await inShadow(app, `document.querySelector('.lang-card[data-lang="${code}"]').click()`);
    await inShadow(app, `document.getElementById("weather-enable").click(); document.getElementById("weather-enable").click();`);
    await sleep(300);
    assert.deepEqual(await icons(), first, "language changes asked for no icon again");
    assert.deepEqual([...new Set(first)].sort(), ["bad\\name", "calc.exe", "cmd.exe", "explorer.exe", "notepad.exe", "org.example.Calculator.desktop", "powershell.exe", "taskmgr.exe"]);

    // Rows and buttons show the host's PNG, or the generic icon when extraction failed.
    const shown = await inShadow(app, `
      return [...document.querySelectorAll("#shortcut-list .shortcut-item")].map((r) => {
        const src = r.querySelector("img").getAttribute("src") || "";
        return [r.querySelector(".shortcut-name, .shortcut-input").textContent || r.querySelector(".shortcut-input").value,
                src.startsWith("data:image/png;base64,") ? "png" : decodeURIComponent(src).includes('stroke="#b791f6"') ? "generic" : src.slice(0, 30)];
      });`);
    const answers = Object.fromEntries((await shadowLog(app)).filter((e) => e.command === "app_icon").map((e) => [e.args.appName, e.ok]));
    for (const [name, kind] of shown) assert.ok(kind === "png" || kind === "generic", `${name}: ${kind}`);
    assert.equal(shown.length, 8);
    assert.deepEqual(shown.slice(0, 6).map((r) => r[0]), COPY_NAMES);
    assert.equal(answers["bad\\name"], false, "a program the host does not know has no icon");
    assert.equal(shown[6][1], "generic");
    const badges = await inShadow(app, `document.querySelector('.lang-card[data-lang="en"]').click();
      return [...document.querySelectorAll("#shortcut-list .shortcut-item.base")].map((r) => [r.querySelector(".shortcut-name").textContent, r.querySelector(".shortcut-badge").textContent]);`);
    assert.deepEqual(badges, COPY_NAMES_EN.map((n) => [n, "Default"]));
    await closeShadow(app);
  });

  test("the load widget shows the host's numbers, rounded, and refreshes every 5 seconds", async () => {
    await openShadow(app);
    const stats = await waitFor(async () => {
      const l = (await shadowLog(app)).filter((e) => e.command === "get_system_stats");
      return l.length >= 2 && "settled" in l[1] ? l : null;
    }, { what: "two load refreshes", timeoutMs: 12000 });
    const gap = stats[1].sent - stats[0].sent;
    assert.ok(gap >= 4990 && gap < 7000, `second refresh after ${gap} ms`);
    const v = stats[1].value;
    const expected = `CPU ${Math.round(v.cpuUsage ?? 0)}% · RAM ${Math.round((100 * v.ramUsed) / v.ramTotal)}%`;
    assert.equal(await inShadow(app, `return document.getElementById("cpu-stats").textContent`), expected);
    await closeShadow(app);
    assert.match((await look(app, ["cpu-stats"]))["cpu-stats"].text, /^CPU \d+% · RAM \d+%$/);
  });

  test("the load widget's failure text, halves rounded up, and memory without a total", async () => {
    await openShadow(app, {
      stub: `(command) => command === "get_system_stats" && window.__statsAnswer ? window.__statsAnswer() : undefined`,
    });
    await waitFor(async () => (await shadowLog(app)).some((e) => e.command === "get_weather"), { what: "the copy's start-up" });
    const cases = [
      [`() => Promise.reject("statistiques indisponibles")`, "CPU -- · RAM --"],
      [`() => Promise.resolve({ cpuUsage: 12.5, ramUsed: 1, ramTotal: 8, processCount: 3 })`, "CPU 13% · RAM 13%"],
      [`() => Promise.resolve({ cpuUsage: -2.5, ramUsed: 5, ramTotal: 10 })`, "CPU -2% · RAM 50%"],
      [`() => Promise.resolve({ cpuUsage: null, ramUsed: 0, ramTotal: 0 })`, "CPU 0% · RAM --"],
      [`() => Promise.resolve({ cpuUsage: 7.4, ramUsed: 480, ramTotal: 1000 })`, "CPU 7% · RAM 48%"],
    ];
    for (const [answer, text] of cases) {
      await app.exec(`window.__statsAnswer = ${answer}`);
      await inShadow(app, `refreshStats()`);
      await waitFor(async () => (await inShadow(app, `return document.getElementById("cpu-stats").textContent`)) === text, {
        what: `"${text}"`,
        timeoutMs: 3000,
      });
    }
    await app.exec(`window.__statsAnswer = null`);
    await closeShadow(app);
  });

  test("weather from the host's service: icon, temperature and title; the asked city when the answer has none", async () => {
    const w = await look(app, ["weather-icon", "weather-temp", "weather"]);
    assert.deepEqual([w["weather-icon"].text, w["weather-temp"].text, w.weather.title], ["⛅", "12°", "Paris — Partly cloudy"]);
    await openSettings(app);
    weather.respond = (city) => ({ body: j1({ temp: "-3", code: "113", desc: "Sunny", area: "" }) });
    const asked = weather.requests.length;
    await clearField(app, "#weather-city");
    await type(app, "#weather-city", " Lyon " + KEY.Enter);
    await waitFor(async () => (await look(app, ["weather-temp"]))["weather-temp"].text === "-3°", { what: "the Lyon weather" });
    // Clearing the field commits an empty city first, which asks for Paris.
    assert.deepEqual(weather.requests.slice(asked).map((r) => r.city), ["Paris", "Lyon"]);
    assert.equal((await store(app))["zb-city"], "Lyon");
    const l = await look(app, ["weather-icon", "weather"]);
    assert.deepEqual([l["weather-icon"].text, l.weather.title], ["☀️", "Lyon — Sunny"]);
    await closeSettings(app);
  });

  test("a host answer without a temperature shows \"--°\" with the host's icon and no fallback", async () => {
    second.requests.length = 0;
    weather.respond = () => ({ body: j1({ temp: null, code: "248", desc: "Fog", area: "Lyon" }) });
    await app.exec(`refreshWeather()`);
    await waitFor(async () => (await look(app, ["weather-temp"]))["weather-temp"].text === "--°", { what: '"--°"' });
    const l = await look(app, ["weather-icon", "weather"]);
    assert.deepEqual([l["weather-icon"].text, l.weather.title], ["🌫️", "Lyon — Fog"]);
    await sleep(200);
    assert.deepEqual(second.requests, [], "the second source is not asked");
  });

  test("with the first service failing, the host's second source: code 2 at 14.5, code 4, and its failures", async () => {
    weather.respond = () => ({ status: 500, body: "down" });
    const plan = (geo, forecast) => {
      secondSource = { geo, forecast };
      second.requests.length = 0;
    };
    const shown = async () => {
      const l = await look(app, ["weather-icon", "weather-temp", "weather"]);
      return [l["weather-icon"].text, l["weather-temp"].text, l.weather.title];
    };
    const refresh = async (expectTemp) => {
      await app.exec(`document.getElementById("weather-temp").textContent = "…"; refreshWeather()`);
      await waitFor(async () => (await shown())[1] === expectTemp, { what: `"${expectTemp}"` });
    };
    const lyon = { results: [{ name: "Lyon", latitude: 45.75, longitude: 4.85 }] };

    plan(lyon, { current: { temperature_2m: 14.5, weather_code: 2 } });
    await refresh("15°");
    assert.deepEqual(await shown(), ["⛅", "15°", "Lyon — 2"]);
    // The host asks for the place, then for the forecast at the coordinates it read itself.
    assert.deepEqual(second.requests.map((u) => new URL(u, "http://x").pathname), ["/v1/search", "/v1/forecast"]);
    assert.match(second.requests[1], /latitude=45\.75(00)?&longitude=4\.85(00)?&/);

    plan(lyon, { current: { temperature_2m: 3.2, weather_code: 4 } });
    await refresh("3°");
    assert.deepEqual(await shown(), ["🌡️", "3°", "Lyon — 4"]);

    plan(lyon, { current: { temperature_2m: 21, weather_code: 95 } });
    await refresh("21°");
    assert.deepEqual(await shown(), ["⛈️", "21°", "Lyon — 95"]);

    // No place found: nothing is known of the city's weather, so nothing of the last answer
    // stays: the neutral icon and words that say the weather is unavailable, also in the title.
    plan({ results: [] }, {});
    await refresh("Météo indisponible");
    assert.deepEqual(await shown(), ["⛅", "Météo indisponible", "Lyon — Météo indisponible"]);

    // A forecast without "current" is no weather either.
    plan(lyon, { current: { temperature_2m: 21, weather_code: 95 } });
    await refresh("21°");
    plan({ results: [{ name: "Nice", latitude: 43.7, longitude: 7.27 }] }, { hourly: {} });
    await refresh("Météo indisponible");
    assert.deepEqual(await shown(), ["⛅", "Météo indisponible", "Lyon — Météo indisponible"]);
  });

  test("switching the weather off hides it at once; on shows it and refreshes at once", async () => {
    weather.respond = () => ({ body: j1({ temp: "8", code: "116", desc: "Cloudy", area: "Lyon" }) });
    await openSettings(app);
    const asked = weather.requests.length;
    await click(app, "#weather-enable + .switch-slider");
    assert.equal((await store(app))["zb-weather-enabled"], "off");
    assert.equal(await app.exec(`return document.getElementById("weather").style.display`), "none");
    await sleep(200);
    assert.equal(weather.requests.length, asked, "no refresh while off");
    await click(app, "#weather-enable + .switch-slider");
    assert.equal((await store(app))["zb-weather-enabled"], "on");
    assert.equal(await app.exec(`return document.getElementById("weather").style.display`), "");
    await waitFor(() => weather.requests.length === asked + 1, { what: "a refresh when switched on" });
    await closeSettings(app);
    await waitFor(async () => (await look(app, ["weather-temp"]))["weather-temp"].text === "8°", { what: "the new weather" });
    assert.equal((await look(app, ["weather"])).weather.shown, true);
  });
});
