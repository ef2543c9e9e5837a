import { describe, expect, it } from "vitest";
import { shortcutFor, type ShortcutState } from "./shortcuts";
import { build } from "../test/records";

const input = document.createElement("input");
const checkbox = Object.assign(document.createElement("input"), { type: "checkbox" });
const area = document.createElement("textarea");
const row = document.createElement("div");

const BUILDS = [build({ id: "0.0.9" }), build({ id: "0.0.8" })];
const state = (over: Partial<ShortcutState> = {}): ShortcutState => ({
  project: "P",
  selectedItem: null,
  builds: BUILDS,
  dialogOpen: false,
  ...over,
});
const FILE = { id: "0.0.8", rel: "output/a.exe" };
const BUILD = { id: "0.0.8", rel: null };
const key = (k: string, over: { ctrlKey?: boolean; metaKey?: boolean; target?: EventTarget | null } = {}) => ({
  key: k,
  ctrlKey: true,
  metaKey: false,
  target: row,
  ...over,
});

describe("shortcut keys", () => {
  it.each([
    ["Ctrl+C on a selected file copies it", key("c"), state({ selectedItem: FILE }), { kind: "copy", id: "0.0.8", rel: "output/a.exe", cut: false }],
    ["Ctrl+X on a selected file cuts it", key("x"), state({ selectedItem: FILE }), { kind: "copy", id: "0.0.8", rel: "output/a.exe", cut: true }],
    ["Shift turns the key upper case, still a copy", key("C"), state({ selectedItem: FILE }), { kind: "copy", id: "0.0.8", rel: "output/a.exe", cut: false }],
    ["Cmd works like Ctrl", key("x", { ctrlKey: false, metaKey: true }), state({ selectedItem: FILE }), { kind: "copy", id: "0.0.8", rel: "output/a.exe", cut: true }],
    ["Ctrl+C with only a build selected does nothing", key("c"), state({ selectedItem: BUILD }), null],
    ["Ctrl+C with nothing selected does nothing", key("c"), state(), null],
    ["Ctrl+V pastes into the selected file's build", key("v"), state({ selectedItem: FILE }), { kind: "paste", id: "0.0.8" }],
    ["Ctrl+V pastes into the selected build", key("V"), state({ selectedItem: BUILD }), { kind: "paste", id: "0.0.8" }],
    ["Ctrl+V with nothing selected pastes into the first build", key("v"), state(), { kind: "paste", id: "0.0.9" }],
    ["Ctrl+V in a project without builds files a new build", key("v"), state({ builds: [] }), { kind: "pasteNew" }],
    ["a key without Ctrl or Cmd is left alone", key("v", { ctrlKey: false }), state(), null],
    ["other keys are left alone", key("a"), state({ selectedItem: FILE }), null],
    ["Delete is no shortcut", key("Delete"), state({ selectedItem: FILE }), null],
    ["nothing happens without a selected project", key("v"), state({ project: null }), null],
    ["a text field keeps its keys", key("v", { target: input }), state(), null],
    ["a check box keeps its keys", key("c", { target: checkbox }), state({ selectedItem: FILE }), null],
    ["a text area keeps its keys", key("x", { target: area }), state({ selectedItem: FILE }), null],
    ["an open dialog keeps the builds behind it safe", key("v"), state({ dialogOpen: true }), null],
    ["an open dialog blocks copying too", key("c"), state({ selectedItem: FILE, dialogOpen: true }), null],
  ])("%s", (_, e, s, expected) => {
    expect(shortcutFor(e, s)).toEqual(expected);
  });
});
