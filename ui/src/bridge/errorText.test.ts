import { describe, expect, it } from "vitest";
import { errorText } from "./errorText";

describe("errorText", () => {
  it.each([
    ["a text unchanged", "Build 0.0.1 not found", "Build 0.0.1 not found"],
    ["an empty text", "", ""],
    ["an Error's message", new Error("network down"), "network down"],
    ["an object's message member", { message: "Nothing selected" }, "Nothing selected"],
    ["a message that is not text", { message: 42 }, "42"],
    ["a number", 404, "404"],
    ["null", null, "null"],
    ["undefined", undefined, "undefined"],
    ["an object without message", { code: 1 }, "[object Object]"],
  ])("gives %s", (_, failure, text) => {
    expect(errorText(failure)).toBe(text);
  });
});
