// Zibrel Toolbar — launcher buttons that do not fit. Every launcher button stays whole. When
// the search group has given way down to its minimum width (styles.css) and the bar still
// overflows, custom buttons leave the bar from the end, and the overflow button at the
// launcher's end shows them in a one-row menu that fits the bar's 64-pixel window.
import { features, $, startApp, applyAppIcon, bridged } from "./page.js";
import { isWindowGrownForResults } from "./results.js";

export function fitLauncher() {
  const was = overflowedApps();
  placeLauncherButtons();
  const now = overflowedApps();
  // An open menu is rebuilt only when its content changes: a rebuild would take the focus
  // from the item a keyboard user is on.
  if (now.length !== was.length || now.some((btn, i) => btn !== was[i])) refreshAppsMenu();
}

function placeLauncherButtons() {
  const bar = document.querySelector(".bar");
  const more = $("apps-more");
  const customs = $("apps").querySelectorAll(".app-btn-custom");
  customs.forEach((btn) => btn.classList.remove("app-btn-overflow"));
  more.classList.add("hidden");
  // A bar out of the layout has nothing to measure, nor has a bar shown again in a window
  // that still has a panel's size: each is fitted when its window has the bar's size again.
  if (bar.classList.contains("hidden-by-modal") || customs.length === 0) return;
  // The results panel grows the window downward or upward only: the bar keeps its width there,
  // and un-fitting it would push the launcher's last buttons back out of sight under the panel.
  if (!isWindowGrownForResults() && window.innerHeight > 2 * bar.getBoundingClientRect().height) return;
  if (bar.scrollWidth <= bar.clientWidth) return;
  more.classList.remove("hidden");
  let excess = bar.scrollWidth - bar.clientWidth;
  for (let i = customs.length - 1; i >= 0 && excess > 0; i--) {
    const btn = customs[i];
    const before = btn.previousElementSibling;
    // The button's width and the gap before it.
    excess -= btn.getBoundingClientRect().right - (before ? before.getBoundingClientRect().right : btn.getBoundingClientRect().left);
    btn.classList.add("app-btn-overflow");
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
    const img = document.createElement("img");
    img.className = "favicon app-btn-icon";
    img.alt = "";
    img.draggable = false;
    item.appendChild(img);
    menu.appendChild(item);
    applyAppIcon(img, String(btn.dataset.app));
  }
  placeAppsMenu();
}

// The menu's right edge sits just left of the overflow button, kept inside the window.
function placeAppsMenu() {
  const menu = $("apps-menu");
  const anchor = $("apps-more").getBoundingClientRect();
  const width = menu.getBoundingClientRect().width;
  menu.style.left = Math.max(8, anchor.left - 6 - width) + "px";
}

function openAppsMenu(focusFirst) {
  if (overflowedApps().length === 0) return;
  $("apps-menu").classList.remove("hidden");
  $("apps-more").setAttribute("aria-expanded", "true");
  buildAppsMenu();
  const first = $("apps-menu").querySelector(".apps-menu-item");
  if (focusFirst && first) first.focus();
}

function closeAppsMenu(refocus) {
  if (!appsMenuOpen()) return;
  $("apps-menu").classList.add("hidden");
  $("apps-more").setAttribute("aria-expanded", "false");
  if (refocus) $("apps-more").focus();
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
