import { afterEach, describe, expect, it, vi } from "vitest";
import { dropTargetAt } from "./dropTarget";

afterEach(() => {
  document.body.innerHTML = "";
});

/** A page where each element's centre is known, since jsdom lays nothing out. */
function pageAt(html: string, hits: Record<string, string>) {
  document.body.innerHTML = html;
  const spy = vi.fn((x: number, y: number) => {
    const sel = hits[`${x},${y}`];
    return sel ? document.querySelector(sel) : null;
  });
  document.elementFromPoint = spy;
  return spy;
}

const HTML = `
  <div id="zone" data-drop="newbuild"><span id="big">DROP</span></div>
  <div id="row" data-drop="build:0.0.7"><div id="head"><button id="btn">Folder</button></div>
    <div id="inner" data-drop="build:0.0.6"></div></div>
  <div id="log"><pre id="pre">log</pre></div>`;
const HITS = { "10,10": "#zone", "20,20": "#big", "30,30": "#btn", "40,40": "#inner", "50,50": "#pre", "60,60": "#row" };

describe("the drop target under a position", () => {
  it.each([
    ["the drop zone itself", { x: 10, y: 10 }, 1, "newbuild"],
    ["a child of the drop zone", { x: 20, y: 20 }, 1, "newbuild"],
    ["a button deep in a build row", { x: 30, y: 30 }, 1, "build:0.0.7"],
    ["the nearest marked ancestor first", { x: 40, y: 40 }, 1, "build:0.0.6"],
    ["a build row itself", { x: 60, y: 60 }, 1, "build:0.0.7"],
    ["the log, which is no target", { x: 50, y: 50 }, 1, null],
    ["nothing at all", { x: 999, y: 999 }, 1, null],
    ["physical pixels at a ratio of 2", { x: 20, y: 20 }, 2, "newbuild"],
    ["the row under physical pixels at a ratio of 2", { x: 60, y: 60 }, 2, "build:0.0.7"],
    ["physical pixels at a ratio of 1.5", { x: 45, y: 45 }, 1.5, "build:0.0.7"],
    ["a bad ratio, taken as 1", { x: 10, y: 10 }, 0, "newbuild"],
  ])("finds %s", (_, position, ratio, target) => {
    pageAt(HTML, HITS);
    expect(dropTargetAt(position, ratio)).toBe(target);
  });

  it("looks at the point divided by the device pixel ratio", () => {
    const spy = pageAt(HTML, {});
    dropTargetAt({ x: 301, y: 151 }, 2);
    expect(spy).toHaveBeenCalledWith(150.5, 75.5);
  });
});
