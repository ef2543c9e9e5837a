import { describe, expect, it } from "vitest";
import { placeToasts, type Box } from "./placeToasts";

// One toast whose text is 600 px long on one line: it wraps into 20 px lines, plus 18 px of padding.
const oneToast = (maxWidth: number) => ({
  width: Math.min(600, maxWidth),
  height: Math.ceil(600 / maxWidth) * 20 + 18,
});

const box = (left: number, top: number, width: number, height: number): Box => ({
  left,
  top,
  right: left + width,
  bottom: top + height,
});

const meets = (a: Box, b: Box) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

// At 980 x 620: the Settings dialog's Cancel and Save at the bottom right of its centred 520 px panel.
const settingsButtons = [box(620, 566, 60, 26), box(688, 566, 52, 26)];
// The hidden Log panel: its header at the bottom, Copy, .txt and Show at its right end.
const logButtons = [box(760, 580, 50, 22), box(814, 580, 40, 22), box(858, 580, 100, 22)];
// A build row's buttons high up in the Builds panel.
const rowButtons = [box(860, 120, 100, 24)];

describe("placeToasts", () => {
  it.each([
    ["a free corner", [], { bottom: 14, maxWidth: 460 }],
    ["the buttons of a centred dialog", settingsButtons, { bottom: 14, maxWidth: 218 }],
    ["buttons at the window's right edge", [...logButtons, ...rowButtons], { bottom: 620 - 572, maxWidth: 460 }],
    ["buttons everywhere in the column", [box(500, 0, 480, 620)], { bottom: 14, maxWidth: 460 }],
    // No free place: above the log's three buttons, over the end of one column of buttons.
    ["the place covering the fewest", [...logButtons, box(860, 0, 100, 530)], { bottom: 620 - 572, maxWidth: 460 }],
  ])("places them in %s", (_, controls, place) => {
    expect(placeToasts(980, 620, controls, oneToast)).toEqual(place);
  });

  it("covers none of the controls it could avoid, at either window size", () => {
    for (const [width, height] of [
      [980, 620],
      [1280, 800],
    ]) {
      const controls = [...settingsButtons, ...logButtons, ...rowButtons].map((c) => ({
        ...c,
        top: c.top + height - 620,
        bottom: c.bottom + height - 620,
      }));
      for (const some of [controls.slice(0, 2), controls.slice(2)]) {
        const { bottom, maxWidth } = placeToasts(width, height, some, oneToast);
        const size = oneToast(maxWidth);
        const stack = box(width - 14 - size.width, height - bottom - size.height, size.width, size.height);
        expect(some.filter((c) => meets(stack, c))).toEqual([]);
        expect(stack.top).toBeGreaterThanOrEqual(14);
      }
    }
  });
});
