// Zibrel Toolbar — launcher buttons that do not fit. Every launcher button stays whole. When
// the search group has given way down to its minimum width (styles.css) and the bar still
// overflows, launcher buttons leave the bar from the end, the custom ones first, then the
// built-in ones; on a bar narrower still (a high scale on a small screen) the load and weather
// widgets give way too, so every control of the bar stays inside the window. The overflow button
// at the launcher's end shows the buttons out of the bar as a drop-down list of icon and name,
// drawn where the window has room: the window grows for it as it does for the results panel.
import { features, $, invoke, ignore, startApp, applyAppIcon, bridged } from "./page.js";
import { isWindowGrownForResults } from "./results.js";

// Whether the bar's window has been asked to grow for the menu, and which way it opened.
let menuGrown = false;
let menuRound = 0;

export function fitLauncher() {
  const was = overflowedApps();
  placeLauncherButtons();
  const now = overflowedApps();
  // An open menu is rebuilt only when its content changes: a rebuild would take the focus
  // from the item a keyboard user is on.
  if (now.length !== was.length || now.some((btn, i) => btn !== was[i])) refreshAppsMenu();
}

// The launcher buttons in the order they leave the bar: custom ones from the end, then the
// built-in ones from the end. Buttons hidden for another reason (a fixed button whose program
// is not installed, one hidden by a style) are no candidates: the menu never lists them.
function foldOrder() {
  const all = [...$("apps").querySelectorAll(".app-btn")].filter((btn) => !btn.hidden && btn.getClientRects().length > 0);
  const customs = all.filter((btn) => btn.classList.contains("app-btn-custom")).reverse();
  const base = all.filter((btn) => !btn.classList.contains("app-btn-custom")).reverse();
  return [...customs, ...base];
}

function placeLauncherButtons() {
  const bar = document.querySelector(".bar");
  const more = $("apps-more");
  // While the menu holds the window grown, the bar keeps its fit: un-fitting it would take the
  // items the menu lists back into the bar under it.
  if (menuGrown) return;
  $("apps").querySelectorAll(".app-btn-overflow").forEach((btn) => btn.classList.remove("app-btn-overflow"));
  bar.classList.remove("bar-compact", "bar-tight", "bar-narrow");
  more.classList.add("hidden");
  // A bar out of the layout has nothing to measure, nor has a bar shown again in a window
  // that still has a panel's size: each is fitted when its window has the bar's size again.
  if (bar.classList.contains("hidden-by-modal")) return;
  // The results panel grows the window downward or upward only: the bar keeps its width there,
  // and un-fitting it would push the launcher's last buttons back out of sight under the panel.
  if (!isWindowGrownForResults() && window.innerHeight > 2 * bar.getBoundingClientRect().height) return;
  if (bar.scrollWidth <= bar.clientWidth) return;
  const order = foldOrder();
  if (order.length > 0) more.classList.remove("hidden");
  let excess = bar.scrollWidth - bar.clientWidth;
  for (const btn of order) {
    if (excess <= 0) break;
    // The button's width and the gap before it.
    let before = btn.previousElementSibling;
    while (before && before.getClientRects().length === 0) before = before.previousElementSibling;
    const right = btn.getBoundingClientRect().right;
    excess -= right - (before ? before.getBoundingClientRect().right : btn.getBoundingClientRect().left);
    btn.classList.add("app-btn-overflow");
  }
  // With the whole launcher folded the bar may still be too narrow: the load widget goes, then
  // the weather, each measured again, as neither is a control; last, the box and the site
  // button take their least room (the site shown by its icon alone).
  for (const level of ["bar-compact", "bar-tight", "bar-narrow"]) {
    if (bar.scrollWidth <= bar.clientWidth) break;
    bar.classList.add(level);
  }
}

// The widgets' texts change the space left for the launcher; the fit is measured again only
// when it can change something, so an idle bar that fits does no extra layout work.
function launcherTextChanged() {
  const bar = document.querySelector(".bar");
  if (overflowedApps().length > 0 || bar.scrollWidth > bar.clientWidth) fitLauncher();
}

function overflowedApps() {
  return [...$("apps").querySelectorAll(".app-btn-overflow")];
}

function appsMenuOpen() {
  return !$("apps-menu").classList.contains("hidden");
}

// Rebuilds an open menu from the buttons that are out of the bar now; closes it when none are.
function refreshAppsMenu() {
  if (!appsMenuOpen()) return;
  if (overflowedApps().length === 0) closeAppsMenu(false);
  else buildAppsMenu();
}

function buildAppsMenu() {
  const menu = $("apps-menu");
  menu.textContent = "";
  for (const btn of overflowedApps()) {
    const item = document.createElement("button");
    item.type = "button";
    item.className = "apps-menu-item";
    item.setAttribute("role", "menuitem");
    item.dataset.app = btn.dataset.app;
    item.title = btn.title;
    if (btn.classList.contains("app-btn-custom")) {
      const img = document.createElement("img");
      img.className = "favicon app-btn-icon";
      img.alt = "";
      img.draggable = false;
      item.appendChild(img);
      applyAppIcon(img, String(btn.dataset.app));
    } else {
      // A built-in button's drawn icon, as the bar shows it.
      const icon = btn.querySelector("svg");
      if (icon) item.appendChild(icon.cloneNode(true));
    }
    const name = document.createElement("span");
    name.className = "apps-menu-name";
    name.textContent = btn.title;
    item.appendChild(name);
    menu.appendChild(item);
  }
  placeAppsMenu();
  if (menuGrown) growForMenu();
}

// The list hangs from the overflow button, its right edge under the button's, kept inside the
// window; below the strip, or above it where the bar sits low on its monitor.
function placeAppsMenu() {
  const menu = $("apps-menu");
  const anchor = $("apps-more").getBoundingClientRect();
  const width = menu.getBoundingClientRect().width;
  menu.style.left = Math.max(8, Math.min(window.innerWidth - 8 - width, anchor.right - width)) + "px";
}

function menuUp() {
  return document.documentElement.classList.contains("apps-menu-up");
}

// Asks the host to grow the window to the strip and the list, as the results panel does, and
// fits the list to the room the host answers (a short screen gives less than the most).
function growForMenu() {
  const menu = $("apps-menu");
  const box = menu.getBoundingClientRect();
  const strip = document.querySelector(".bar").getBoundingClientRect();
  const up = menuUp();
  const reach = up ? strip.top - box.top : box.bottom - strip.bottom;
  const gap = up ? strip.top - box.bottom : box.top - strip.bottom;
  const round = menuRound;
  menuGrown = true;
  return invoke("open_results", {
    x: Math.max(0, Math.floor(box.left)),
    width: Math.max(1, Math.ceil(box.width)),
    height: Math.max(0, Math.ceil(reach)),
  }).then((answer) => {
    if (round !== menuRound || !appsMenuOpen()) return;
    const room = answer && Number.isFinite(answer.height) ? answer.height : NaN;
    if (!Number.isFinite(room)) return;
    const most = Math.max(0, Math.floor(room - Math.max(0, gap))) + "px";
    if (menu.style.maxHeight === most) return;
    menu.style.maxHeight = most;
    if (reach > room) growForMenu();
  }, ignore);
}

function openAppsMenu(focusFirst) {
  if (overflowedApps().length === 0 || appsMenuOpen()) return;
  const round = ++menuRound;
  const menu = $("apps-menu");
  // One drop-down at a time: the results panel gives the window back first (the host takes the
  // page's calls in the order they are sent).
  features.closeResults();
  menu.style.maxHeight = "";
  menu.classList.remove("hidden");
  $("apps-more").setAttribute("aria-expanded", "true");
  buildAppsMenu();
  const first = menu.querySelector(".apps-menu-item");
  if (focusFirst && first) first.focus();
  // The list is laid out the way it opens before the window grows, so that no frame shows the
  // strip where the list is about to be.
  invoke("results_room").then((room) => {
    if (round !== menuRound || !appsMenuOpen()) return;
    document.documentElement.classList.toggle("apps-menu-up", Boolean(room && room.direction === "up"));
    placeAppsMenu();
    growForMenu();
  }, ignore);
}

function closeAppsMenu(refocus) {
  menuRound++;
  const root = document.documentElement;
  if (appsMenuOpen()) {
    $("apps-menu").classList.add("hidden");
    $("apps-more").setAttribute("aria-expanded", "false");
    if (refocus) $("apps-more").focus();
  }
  if (!menuGrown) {
    root.classList.remove("apps-menu-up");
    return;
  }
  const round = menuRound;
  // The strip stays drawn where it is, and the bar keeps its fit, until the window is back at
  // the bar's size; the resize that follows fits the bar again.
  const done = () => {
    if (round !== menuRound) return;
    menuGrown = false;
    root.classList.remove("apps-menu-up");
  };
  invoke("close_results").then(done, done);
}

// The page's Escape closes an open menu before anything else.
function escapeFirst() {
  if (!appsMenuOpen()) return false;
  closeAppsMenu(true);
  return true;
}

function bindAppsMenu() {
  const more = $("apps-more");
  const menu = $("apps-menu");
  // A click made with the keyboard (Enter or Space) has no pointer detail: the focus then
  // moves into the menu.
  more.addEventListener("click", (e) => {
    if (appsMenuOpen()) closeAppsMenu(false);
    else openAppsMenu(!e.detail);
  });
  more.addEventListener("keydown", (e) => {
    if (e.key !== "ArrowDown" && e.key !== "ArrowUp") return;
    e.preventDefault();
    if (appsMenuOpen()) {
      const items = [...menu.querySelectorAll(".apps-menu-item")];
      if (items.length) items[e.key === "ArrowDown" ? 0 : items.length - 1].focus();
    } else {
      openAppsMenu(true);
    }
  });
  menu.addEventListener("click", (e) => {
    const item = e.target && e.target.closest ? e.target.closest(".apps-menu-item") : null;
    if (!item) return;
    closeAppsMenu(false);
    startApp(item.dataset.app);
  });
  menu.addEventListener("keydown", (e) => {
    const items = [...menu.querySelectorAll(".apps-menu-item")];
    const at = items.indexOf(document.activeElement);
    let next = -1;
    if (e.key === "ArrowRight" || e.key === "ArrowDown") next = (at + 1) % items.length;
    else if (e.key === "ArrowLeft" || e.key === "ArrowUp") next = (at - 1 + items.length) % items.length;
    else if (e.key === "Home") next = 0;
    else if (e.key === "End") next = items.length - 1;
    else if (e.key === "Escape") {
      e.stopPropagation();
      closeAppsMenu(true);
      return;
    }
    if (next < 0 || items.length === 0) return;
    e.preventDefault();
    items[next].focus();
  });
  // The menu goes when the focus or a press lands anywhere else.
  menu.addEventListener("focusout", (e) => {
    if (!e.relatedTarget || (!menu.contains(e.relatedTarget) && e.relatedTarget !== more)) closeAppsMenu(false);
  });
  document.addEventListener("pointerdown", (e) => {
    if (appsMenuOpen() && !menu.contains(e.target) && !more.contains(e.target)) closeAppsMenu(false);
  }, true);
  window.addEventListener("resize", fitLauncher);
}

// Nothing is bound on a page without the host's bridge.
if (bridged) {
  features.fitLauncher = fitLauncher;
  features.launcherTextChanged = launcherTextChanged;
  features.closeAppsMenu = () => closeAppsMenu(false);
  features.escapeFirst = escapeFirst;
  bindAppsMenu();
  fitLauncher();
}
