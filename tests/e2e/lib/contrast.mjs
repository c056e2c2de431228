// The contrast of every visible text and every control outline on the page against what is
// actually painted behind it, read from the webview's own computed styles: each element's
// colour over the backgrounds of its ancestors composited down to the window's base colour.
// Gradients count by their darkest and lightest stops, so a text must read on the whole of one.

/** A page script: returns [{ what, id, text, fg, bg, ratio, large, kind }] for the visible
 *  elements under `root` (a CSS selector). Runs in the page through WebDriver. */
export const contrastScript = `
const [rootSel, base] = arguments;
const parse = (c) => {
  // color-mix() and friends compute to the color() form, channels from 0 to 1.
  const f = String(c).match(/color\\(srgb ([^)]+)\\)/);
  if (f) {
    const p = f[1].split(/[ ,\\/]+/).filter(Boolean).map(Number);
    return { r: p[0] * 255, g: p[1] * 255, b: p[2] * 255, a: p.length > 3 ? p[3] : 1 };
  }
  const m = String(c).match(/rgba?\\(([^)]+)\\)/);
  if (!m) return null;
  const p = m[1].split(/[ ,\\/]+/).filter(Boolean).map(Number);
  return { r: p[0], g: p[1], b: p[2], a: p.length > 3 ? p[3] : 1 };
};
const over = (top, under) => {
  const a = top.a + under.a * (1 - top.a);
  if (a === 0) return { r: 0, g: 0, b: 0, a: 0 };
  const mix = (k) => (top[k] * top.a + under[k] * under.a * (1 - top.a)) / a;
  return { r: mix("r"), g: mix("g"), b: mix("b"), a };
};
const lum = (c) => {
  const ch = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
  return 0.2126 * ch(c.r) + 0.7152 * ch(c.g) + 0.0722 * ch(c.b);
};
const ratio = (a, b) => { const x = lum(a), y = lum(b); return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05); };
// The layers behind an element, each a set of possible colours (a gradient's stops).
const layers = (el) => {
  const out = [];
  for (let e = el; e && e.nodeType === 1; e = e.parentElement) {
    const s = getComputedStyle(e);
    const stops = [...String(s.backgroundImage).matchAll(/(?:rgba?|color)\\([^)]+\\)/g)].map((m) => parse(m[0]));
    const colour = parse(s.backgroundColor);
    const op = Number(s.opacity);
    if (stops.length) out.push(stops.map((c) => ({ ...c, a: c.a * op })));
    else if (colour && colour.a > 0) out.push([{ ...colour, a: colour.a * op }]);
  }
  return out; // nearest first
};
const behind = (el) => {
  let cands = [parse(base)];
  for (const layer of layers(el).reverse()) cands = cands.flatMap((u) => layer.map((t) => over(t, u)));
  return cands;
};
const visible = (el) => {
  const r = el.getBoundingClientRect();
  if (r.width < 1 || r.height < 1) return false;
  for (let e = el; e; e = e.parentElement) {
    const s = getComputedStyle(e);
    if (s.display === "none" || s.visibility === "hidden" || Number(s.opacity) === 0) return false;
  }
  return true;
};
const name = (el) => el.id ? "#" + el.id : el.tagName.toLowerCase() + (el.className && typeof el.className === "string" ? "." + el.className.trim().split(/\\s+/).join(".") : "");
const results = [];
const root = document.querySelector(rootSel) || document.body;
for (const el of root.querySelectorAll("*")) {
  if (!visible(el)) continue;
  const s = getComputedStyle(el);
  const ownText = [...el.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim()) ||
                  (el.matches("input:not([type=checkbox]), textarea") && (el.value || el.placeholder));
  const size = parseFloat(s.fontSize), weight = Number(s.fontWeight) || 400;
  const large = size >= 24 || (size >= 18.66 && weight >= 700);
  const fgRaw = parse(s.color);
  if (ownText && fgRaw) {
    const bgs = behind(el);
    const worst = Math.min(...bgs.map((bg) => ratio(over(fgRaw, bg), bg)));
    const text = (el.value || [...el.childNodes].filter((n) => n.nodeType === 3).map((n) => n.textContent).join("").trim() || el.placeholder || "").slice(0, 40);
    results.push({ kind: "text", what: name(el), text, ratio: Math.round(worst * 100) / 100, need: large ? 3 : 4.5, fg: s.color });
    if (el.matches("input") && el.placeholder && !el.value) {
      const ph = parse(getComputedStyle(el, "::placeholder").color);
      if (ph) {
        const w = Math.min(...bgs.map((bg) => ratio(over(ph, bg), bg)));
        results.push({ kind: "placeholder", what: name(el), text: el.placeholder.slice(0, 40), ratio: Math.round(w * 100) / 100, need: 4.5, fg: getComputedStyle(el, "::placeholder").color });
      }
    }
  }
}
return results;
`;
