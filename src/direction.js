// Zibrel Toolbar — text direction. Catalogue texts take the direction of their language, so
// that an Arabic sentence holding Latin names keeps its word order and its final punctuation
// on its own side; texts the user typed take the direction of their first letters. Text blocks,
// and the panels' rows that go with a text (headings, the shortcut row, switches), get a
// direction: the bar itself keeps its left-to-right order of controls.
import { features, currentLang, bridged } from "./page.js";

const RTL_LANGS = ["ar"];

const CATALOGUE_TEXT_BLOCKS = [
  "[data-i18n]", "#about-text", "#footnote", "#status-msg", "#toast", ".legal-links", ".site-group",
  ".history-head span", ".history-clear", ".history-empty", ".engine-empty", ".engine-del",
  ".shortcut-badge", ".shortcut-input", ".result-sentence", ".suggest-offer", ".hotkey-status",
  // Rows laid out by their language: a heading's title and subtitle, the shortcut's controls and
  // the switches start on the side their texts start on.
  ".modal-heading", ".hotkey-row", ".switch-row", ".field-msg", ".engine-edit", ".engine-save", ".engine-cancel",
  ".shortcut-name",
];
const USER_TEXT_BLOCKS = [
  ".engine-name", ".engine-url", ".history-item span", ".site-item span", "#site-current-name", ".result-app span",
  ".result-suggest span", ".result-query", ".result-site", ".result-site-tag", "#search-chip-name",
];

// A key combination reads left to right in every language.
const LEFT_TO_RIGHT_BLOCKS = ["#hotkey-current"];

export function textDirection() {
  return RTL_LANGS.includes(currentLang()) ? "rtl" : "ltr";
}

export function markTextDirection() {
  const dir = textDirection();
  for (const sel of CATALOGUE_TEXT_BLOCKS) document.querySelectorAll(sel).forEach((el) => el.setAttribute("dir", dir));
  for (const sel of USER_TEXT_BLOCKS) document.querySelectorAll(sel).forEach((el) => el.setAttribute("dir", "auto"));
  for (const sel of LEFT_TO_RIGHT_BLOCKS) document.querySelectorAll(sel).forEach((el) => el.setAttribute("dir", "ltr"));
}

// Nothing is bound on a page without the host's bridge.
if (bridged) {
  features.markTextDirection = markTextDirection;
  markTextDirection();
}
