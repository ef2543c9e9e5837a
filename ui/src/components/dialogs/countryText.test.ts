import { describe, expect, it } from "vitest";
import { countryText } from "./countryText";

describe("countryText", () => {
  it.each([
    // previous, the field's text after the edit, kept
    ["", "gb", "GB"],
    ["", "1gb", "GB"],
    ["", "g b", "GB"],
    ["", "usa", "US"],
    ["G", "Gb", "GB"],
    ["G", "Gbx", "GB"],
    ["G", "xG", "XG"],
    ["GB", "GBx", "GB"],
    ["GB", "xGB", "GB"],
    ["GB", "GxB", "GB"],
    ["GB", "GB1", "GB"],
    ["GB", "usa", "US"],
    ["GB", "G", "G"],
    ["GB", "", ""],
    ["AA", "AAA", "AA"],
    // A stored value longer than the limit goes down to two letters at the next edit.
    ["GBR", "GBRx", "GB"],
  ])("after %j, the text %j keeps %j", (previous, typed, kept) => {
    expect(countryText(previous, typed)).toBe(kept);
  });
});
