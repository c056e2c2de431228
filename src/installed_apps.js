// Zibrel Toolbar — installed applications: the host's search of them ("search_apps"), the
// icon of a found one, and the offers under the shortcut form's program field. Choosing an
// offer stores its identifier as the shortcut's program, which the host then starts as that
// application.
import { features, $, invoke, latestAnswer, catalogue, bridged } from "./page.js";

/** The applications matching `query`, entries the page cannot show left out. */
export async function searchInstalledApps(query) {
  const list = await invoke("search_apps", { query });
  return Array.isArray(list) ? list.filter((a) => a && typeof a.id === "string" && typeof a.name === "string") : [];
}

/** A found application's icon: its PNG data URL, anything else gets the generic icon. */
export function appRowIcon(app) {
  const img = document.createElement("img");
  img.className = "result-icon";
  img.alt = "";
  img.width = 20;
  img.height = 20;
  img.src = typeof app.icon === "string" && app.icon.startsWith("data:image/png;base64,") ? app.icon : catalogue.genericAppIcon;
  return img;
}

const offerRound = latestAnswer();

function renderOffers(list) {
  const box = $("shortcut-app-matches");
  box.textContent = "";
  for (const app of list) {
    const btn = document.createElement("button");
    btn.type = "button";
    btn.className = "app-match";
    const name = document.createElement("span");
    name.textContent = app.name;
    const id = document.createElement("code");
    id.textContent = app.id;
    btn.append(appRowIcon(app), name, id);
    btn.addEventListener("click", () => chooseOffer(app));
    box.appendChild(btn);
  }
  box.classList.toggle("hidden", list.length === 0);
}

function chooseOffer(app) {
  $("shortcut-app").value = app.id;
  const name = $("shortcut-name");
  if (!name.value.trim()) name.value = app.name;
  renderOffers([]);
}

function onProgramInput() {
  const typed = $("shortcut-app").value.trim();
  const latest = offerRound();
  if (!typed) {
    renderOffers([]);
    return;
  }
  searchInstalledApps(typed)
    .then((list) => {
      // Identifiers the shortcut rule cannot store are not offered.
      if (latest()) renderOffers(list.filter((a) => catalogue.shortcutAppPattern.test(a.id)));
    })
    .catch(() => {
      if (latest()) renderOffers([]);
    });
}

/**
 * The installed application (one of `apps`, as "search_apps" answers them) that a typed program
 * names: by its identifier (with or without ".desktop"), its name, the program its entry runs,
 * or, for an absolute path, where that program is; letter case aside but for a path. null when
 * none does.
 */
export function appNamedBy(typed, apps) {
  const text = String(typed).trim();
  if (!text) return null;
  const lower = text.toLowerCase();
  const base = (p) => p.slice(p.lastIndexOf("/") + 1);
  const named = (app) => {
    const id = app.id.toLowerCase();
    if (id === lower || id === lower + ".desktop") return true;
    if (app.name.toLowerCase() === lower) return true;
    const program = typeof app.program === "string" ? app.program : "";
    if (text.startsWith("/")) return program === text || app.path === text;
    return program !== "" && (program === text || base(program) === text);
  };
  return apps.find(named) || null;
}

// The words the host's search is asked for a typed program: a path's last part, without the
// ".desktop" of an identifier.
function resolvingQuery(typed) {
  const last = typed.slice(typed.lastIndexOf("/") + 1);
  return last.endsWith(".desktop") ? last.slice(0, -".desktop".length) : last;
}

/** The identifier of the installed application a typed program names, or null. */
export async function resolveShortcutApp(typed) {
  const text = String(typed).trim();
  const query = resolvingQuery(text);
  if (!query) return null;
  const app = appNamedBy(text, await searchInstalledApps(query));
  return app && catalogue.shortcutAppPattern.test(app.id) ? app.id : null;
}

// Nothing is bound on a page without the host's bridge.
if (bridged) {
  features.resolveShortcutApp = resolveShortcutApp;
  $("shortcut-app").addEventListener("input", onProgramInput);
  $("add-shortcut-btn").addEventListener("click", () => renderOffers([]));
}
