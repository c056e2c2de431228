// Zibrel Toolbar — answers in the results panel: the host calculates what the box holds when it
// is a calculation or a unit conversion ("calculate") and the answer is the panel's first row;
// Enter or a click copies it to the clipboard ("copy_text"). The settings panel's switch
// turns it off, and then nothing typed is handed to the calculator.
import { $, invoke, latestAnswer, readSwitch, writeSetting, showToast, errorText, text, features, bridged } from "./page.js";
import { resultsText, isResultsOpen, addResultRows, renderResultsWithNewFirst } from "./results.js";

const KEY_CALC = "zb-answers-calc";

let calcEnabled = readSwitch(KEY_CALC);
const calcRound = latestAnswer();
// The last answer: {text (the box's text it answers), result}, or null.
let calcAnswer = null;

/** The answer to show for this text, or null. */
export function calculationFor(typed) {
  return calcEnabled && calcAnswer && calcAnswer.text === typed ? calcAnswer.result : null;
}

function requestCalculation() {
  const typed = resultsText();
  const latest = calcRound();
  if (calcAnswer && calcAnswer.text !== typed) calcAnswer = null;
  if (!calcEnabled || !typed) return;
  // Only the last request counts, and only while the box still holds its text.
  const current = () => latest() && resultsText() === typed;
  invoke("calculate", { text: typed })
    .then((answer) => {
      if (!current()) return;
      const result = answer && typeof answer.result === "string" && answer.result ? answer.result : null;
      calcAnswer = result ? { text: typed, result } : null;
      if (result && isResultsOpen()) renderResultsWithNewFirst();
    })
    .catch(() => {
      // Refused (too long, too large) or unavailable: no row, as for any other text.
      if (current()) calcAnswer = null;
    });
}

function copyAnswer(result) {
  if (features.closeResults) features.closeResults();
  invoke("copy_text", { text: result })
    .then(() => showToast(text("answers.copied"), true))
    .catch((err) => showToast(errorText(err), false));
}

function calcIcon() {
  const mark = document.createElement("span");
  mark.className = "result-icon result-calc-mark";
  mark.setAttribute("aria-hidden", "true");
  mark.textContent = "=";
  return mark;
}

function calculationRows(typed, add) {
  const result = calculationFor(typed);
  if (!result) return;
  const value = document.createElement("span");
  value.className = "result-calc-value";
  value.textContent = result;
  // The answer reads left to right in every language, as the numbers do.
  value.setAttribute("dir", "ltr");
  const hint = document.createElement("span");
  hint.className = "result-hint";
  hint.textContent = text("answers.copy");
  add("result-row result-calc", [calcIcon(), value, hint], () => copyAnswer(result), "calc:" + result);
}

// Nothing is bound on a page without the host's bridge.
if (bridged) {
  addResultRows(calculationRows, "first");
  const input = $("search-input");
  input.addEventListener("input", requestCalculation);
  input.addEventListener("focus", requestCalculation);
  const box = $("calc-enable");
  box.checked = calcEnabled;
  box.addEventListener("change", () => {
    calcEnabled = box.checked;
    writeSetting(KEY_CALC, calcEnabled ? "on" : "off");
    if (!calcEnabled) {
      calcRound();
      calcAnswer = null;
    }
  });
}
