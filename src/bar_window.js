// Zibrel Toolbar — what the bar's window shows where the page has not painted: the colour
// named to the host, the panel's colour kept while a closed panel's window shrinks back to
// the bar, and whether the window is grown for the results panel.
import { features, invoke, ignore, barOpacity, currentTransparency } from "./page.js";

// The colour last named to the host for the window.
let colourSent = "";
// Whether the window has been asked to grow for the results panel (results.js).
let grownForResults = false;

export function isGrownForResults() {
  return grownForResults;
}

export function setGrownForResults(grown) {
  grownForResults = grown;
}

// The colour that fills the window in its current view, given to the host as the page's theme
// colour: the host paints the window in it where the page has not painted yet (on showing, on
// resizing), so a new frame never comes after a black or stale one. A translucent bar names
// none, so that the desktop shows through what the page leaves clear.
export function markWindowColour() {
  const meta = document.querySelector('meta[name="theme-color"]');
  if (!meta) return;
  const panel = document.querySelector(".bar").classList.contains("hidden-by-modal");
  // The window grown for the results panel spans the bar's whole width: what lies beside the
  // panel is left clear for the desktop to show through, not painted in the bar's colour.
  const name = panel ? "--bg" : grownForResults || barOpacity(currentTransparency()) < 1 ? "" : "--bar-bg";
  const colour = name ? resolvedColour(`var(${name})`) : "transparent";
  meta.setAttribute("content", colour || "transparent");
  // The theme colour reaches the host only once the page has rendered in a shown window: too
  // late for the first frame after the bar is shown at start. It is named to the host as well.
  const named = colour || "transparent";
  if (named !== colourSent) {
    colourSent = named;
    invoke("set_window_colour", { colour: named }).catch(ignore);
  }
}

// A colour as the engine computes it ("rgb(30, 20, 44)"): a custom property's own text keeps
// the stylesheet's escapes ("\#1e142c"), which is no colour to anyone else.
function resolvedColour(value) {
  const probe = document.createElement("i");
  probe.style.color = value;
  document.body.appendChild(probe);
  const colour = getComputedStyle(probe).color;
  probe.remove();
  return colour;
}

// The bar comes back in the panel's window, which the host shrinks a few frames later: until
// the window has the bar's size, what is below the bar is painted in the panel's colour, else
// it shows as a transparent hole (black without a compositing manager).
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

features.markWindowColour = markWindowColour;
features.panelClosing = panelClosing;
window.addEventListener("resize", onResizeWhileLeavingPanel);
markWindowColour();
