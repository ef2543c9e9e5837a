// @vitest-environment node
import { describe, expect, it } from "vitest";
import { placeMenu } from "./placeMenu";

const WIN = { width: 1000, height: 700 };
const MENU = { width: 220, height: 180 };

describe("placing a menu", () => {
  it.each([
    ["at the pointer when it fits", 100, 120, MENU, { left: 100, top: 120 }],
    ["left of the right edge", 990, 120, MENU, { left: 1000 - 220 - 4, top: 120 }],
    ["above the bottom edge", 100, 690, MENU, { left: 100, top: 700 - 180 - 4 }],
    ["into the bottom-right corner", 999, 699, MENU, { left: 776, top: 516 }],
    ["exactly fitting at the margin", 776, 516, MENU, { left: 776, top: 516 }],
    ["never past the left and top margins", 0, 0, MENU, { left: 4, top: 4 }],
    ["4 px below the top when taller than the window", 100, 300, { width: 220, height: 900 }, { left: 100, top: 4 }],
    ["4 px from the left when wider than the window", 500, 10, { width: 1200, height: 50 }, { left: 4, top: 10 }],
  ])("%s", (_, x, y, size, where) => {
    expect(placeMenu(x, y, size, WIN)).toEqual(where);
  });
});
