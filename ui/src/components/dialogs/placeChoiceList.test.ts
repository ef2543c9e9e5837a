// @vitest-environment node
import { describe, expect, it } from "vitest";
import { placeChoiceList } from "./placeChoiceList";

const field = (top: number) => ({ left: 120, top, bottom: top + 30, width: 190 });

describe("placing a choice field's list", () => {
  it.each([
    ["under the field when it fits", field(100), 60, { left: 120, top: 132, width: 190 }],
    ["under the field when it just fits", field(604), 60, { left: 120, top: 636, width: 190 }],
    ["above the field when it does not fit under it", field(605), 60, { left: 120, top: 543, width: 190 }],
    ["under the field when it fits neither way but there is more room below", field(200), 600, { left: 120, top: 232, width: 190 }],
    ["above, 4 px from the top, when there is more room above", field(500), 600, { left: 120, top: 4, width: 190 }],
  ])("%s", (_, at, height, where) => {
    expect(placeChoiceList(at, height, 700)).toEqual(where);
  });
});
