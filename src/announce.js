// Zibrel Toolbar — what a screen reader is told without moving its focus: one polite live
// region for the whole page. A message is written only once the page has been still for a
// moment and only when it differs from the last one, so a word typed letter by letter is
// announced once, with the count its rows settled on, not at every keystroke.

const STILL_MS = 700;
let timer = null;
let last = "";

/** Says `message` politely once nothing has replaced it for a moment. */
export function announceWhenStill(message) {
  clearTimeout(timer);
  timer = setTimeout(() => {
    const region = document.getElementById("live-status");
    if (!region || message === last) return;
    last = message;
    region.textContent = message;
  }, STILL_MS);
}

/** Forgets what was said (the panel closed), so the same count is said again next time. */
export function forgetAnnouncement() {
  clearTimeout(timer);
  last = "";
  const region = document.getElementById("live-status");
  if (region) region.textContent = "";
}
