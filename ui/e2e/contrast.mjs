// Text contrast as the page's computed styles give it, for page.evaluate. The ground
// under an element is built from its own and its ancestors' backgrounds, bottom up;
// every stop of a gradient counts as a ground of its own, and the worst one is taken.
// Opacity is left out: disabled controls are skipped, and a line's hidden buttons
// are measured as they show when the line is hovered.

/**
 * Runs in the page: for every shown element that matches `selector`, its text or icon
 * colour's contrast ratio against its worst ground: [{ text, cls, ratio }].
 * With an object { selector, ink, behind }: `ink` names the computed colour to measure
 * (say "borderTopColor"), and `behind` leaves the element's own paint out of its
 * ground, for a part that stands out from what lies behind it.
 */
export function measureContrast(what) {
  const { selector, ink: inkProperty = "color", behind = false } = typeof what === "string" ? { selector: what } : what;
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = 1;
  const ctx = canvas.getContext("2d", { willReadFrequently: true });
  const rgba = (css) => {
    ctx.clearRect(0, 0, 1, 1);
    ctx.fillStyle = "#000";
    ctx.fillStyle = css;
    ctx.fillRect(0, 0, 1, 1);
    const [r, g, b, a] = ctx.getImageData(0, 0, 1, 1).data;
    return [r, g, b, a / 255];
  };
  const over = (top, under) => {
    const a = top[3];
    return [0, 1, 2].map((i) => top[i] * a + under[i] * (1 - a)).concat(1);
  };
  const luminance = ([r, g, b]) => {
    const lin = (c) => ((c /= 255) <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
  };
  const ratio = (a, b) => {
    const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (hi + 0.05) / (lo + 0.05);
  };
  const COLOUR = /rgba?\([^)]*\)|color\([^)]*\)|#[0-9a-f]{3,8}\b|\btransparent\b/gi;
  // One element's paint, bottom up: its background colour, then its image layers from the last.
  const layers = (el, own) => {
    const s = getComputedStyle(el);
    const out = [[s.backgroundColor]];
    // A choice field's arrow is drawn beside its text, not under it.
    if (own && el.tagName === "SELECT") return out;
    const images = s.backgroundImage === "none" ? [] : s.backgroundImage.split(/,(?![^(]*\))(?=\s*(?:linear|radial|conic|repeating|url))/);
    for (const image of images.reverse()) {
      const stops = image.match(COLOUR);
      if (stops) out.push(stops);
    }
    return out;
  };
  const grounds = (el) => {
    const chain = [];
    for (let e = el; e; e = e.parentElement) chain.push(e);
    let found = [[255, 255, 255, 1]];
    for (const e of chain.reverse()) {
      if (behind && e === el) continue;
      for (const stops of layers(e, e === el)) {
        const next = new Map();
        for (const g of found)
          for (const stop of stops) {
            const c = over(rgba(stop), g);
            next.set(c.map(Math.round).join(","), c);
          }
        found = [...next.values()];
      }
    }
    return found;
  };
  const shown = (el) => {
    const r = el.getBoundingClientRect();
    return r.width > 0 && r.height > 0 && getComputedStyle(el).visibility === "visible";
  };
  return [...document.querySelectorAll(selector)]
    .filter((el) => shown(el) && !el.disabled)
    .map((el) => {
      const ink = rgba(getComputedStyle(el)[inkProperty]);
      const worst = Math.min(...grounds(el).map((g) => ratio(over(ink, g), g)));
      const text = (el.textContent.trim() || el.getAttribute("aria-label") || "").slice(0, 40);
      return { text, cls: el.className, ratio: Math.round(worst * 100) / 100 };
    });
}
