// Zibrel Toolbar — a closed panel's window. The bar comes back in the panel's window, which the
// host shrinks a few frames later: until the window has the bar's size, what is below the bar
// is painted in the panel's colour (the class "panel-leaving" of styles.css), else it shows as
// a transparent hole (black without a compositing manager).
import { features, bridged } from "./page.js";

let leavingPanelTimer = null;

function panelClosing() {
  document.documentElement.classList.add("panel-leaving");
  clearTimeout(leavingPanelTimer);
  // A window that never shrinks (a refused resize) does not keep the colour for ever.
  leavingPanelTimer = setTimeout(panelLeft, 3000);
}

function panelLeft() {
  clearTimeout(leavingPanelTimer);
  leavingPanelTimer = null;
  document.documentElement.classList.remove("panel-leaving");
}

function onResizeWhileLeavingPanel() {
  if (leavingPanelTimer === null) return;
  if (window.innerHeight <= 2 * document.querySelector(".bar").getBoundingClientRect().height) panelLeft();
}

// Nothing is bound on a page without the host's bridge.
if (bridged) {
  features.panelClosing = panelClosing;
  window.addEventListener("resize", onResizeWhileLeavingPanel);
}
