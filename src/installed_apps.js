// Zibrel Toolbar — installed applications: the host's search of them ("search_apps"), the
// icon of a found one, and the offers under the shortcut form's program field. Choosing an
// offer stores its identifier as the shortcut's program, which the host then starts as that
// application.
import { $, invoke, latestAnswer, catalogue, bridged } from "./page.js";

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

// Nothing is bound on a page without the host's bridge.
if (bridged) {
  $("shortcut-app").addEventListener("input", onProgramInput);
  $("add-shortcut-btn").addEventListener("click", () => renderOffers([]));
}
