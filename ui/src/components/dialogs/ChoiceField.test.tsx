import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { ChoiceField, type Choice } from "./ChoiceField";
import { closeOnEscape } from "./closeOnEscape";

const CHOICES: Choice[] = [
  { value: "armhf", label: "32-bit (every Pi)" },
  { value: "arm64", label: "64-bit (Pi 3/4/5)" },
  { value: "riscv", label: "RISC-V" },
];

// A field in a dialog that closes on Escape, as the dialogs do.
function Host({ onChange, onEscape }: { onChange(v: string): void; onEscape(): void }) {
  const [value, setValue] = useState("arm64");
  closeOnEscape(onEscape);
  return (
    <div>
      <span data-testid="outside">outside</span>
      <ChoiceField
        caption="Image type"
        value={value}
        choices={CHOICES}
        onChange={(v) => {
          setValue(v);
          onChange(v);
        }}
      />
    </div>
  );
}

function setup() {
  const onChange = vi.fn();
  const onEscape = vi.fn();
  render(<Host onChange={onChange} onEscape={onEscape} />);
  const select = screen.getByRole("combobox") as HTMLSelectElement;
  const list = () => document.querySelector(".choice-list");
  const options = () => [...document.querySelectorAll(".choice-item")].map((o) => [o.textContent, o.getAttribute("aria-selected")]);
  return { onChange, onEscape, select, list, options };
}

// A choice in the open list (the select's own options carry the same texts).
const item = (label: string) => [...document.querySelectorAll(".choice-item")].find((o) => o.textContent === label)!;

describe("ChoiceField", () => {
  it("opens the page's own list on a press, with the shown choice highlighted, instead of the engine's", () => {
    const { select, list, options } = setup();
    const press = new MouseEvent("mousedown", { bubbles: true, cancelable: true, button: 0 });
    act(() => {
      select.dispatchEvent(press);
    });
    expect(press.defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(select);
    expect(list()!.parentElement).toBe(document.body);
    expect(list()!.getAttribute("role")).toBe("listbox");
    expect(options()).toEqual([
      ["32-bit (every Pi)", "false"],
      ["64-bit (Pi 3/4/5)", "true"],
      ["RISC-V", "false"],
    ]);
    expect(select.getAttribute("aria-expanded")).toBe("true");
    // A second press on the field closes it; a right press opens nothing.
    fireEvent.mouseDown(select);
    expect(list()).toBeNull();
    fireEvent.mouseDown(select, { button: 2 });
    expect(list()).toBeNull();
  });

  it("takes a pressed choice and closes", () => {
    const { select, list, onChange } = setup();
    fireEvent.mouseDown(select);
    const pick = item("RISC-V");
    const press = new MouseEvent("mousedown", { bubbles: true, cancelable: true });
    act(() => {
      pick.dispatchEvent(press);
    });
    expect(press.defaultPrevented).toBe(true);
    fireEvent.click(pick);
    expect(onChange).toHaveBeenCalledWith("riscv");
    expect(select.value).toBe("riscv");
    expect(list()).toBeNull();
  });

  it("sends nothing when the shown choice is pressed again", () => {
    const { select, list, onChange } = setup();
    fireEvent.mouseDown(select);
    fireEvent.click(item("64-bit (Pi 3/4/5)"));
    expect(onChange).not.toHaveBeenCalled();
    expect(list()).toBeNull();
  });

  it.each([
    ["Space", { key: " " }],
    ["Enter", { key: "Enter" }],
    ["F4", { key: "F4" }],
    ["Alt+Down", { key: "ArrowDown", altKey: true }],
  ])("opens on %s and is driven by the keys", (_, opening) => {
    const { select, list, options, onChange } = setup();
    fireEvent.keyDown(select, opening);
    expect(list()).not.toBeNull();
    fireEvent.keyDown(select, { key: "ArrowDown" });
    fireEvent.keyDown(select, { key: "ArrowDown" });
    expect(options().map((o) => o[1])).toEqual(["false", "false", "true"]);
    fireEvent.keyDown(select, { key: "Home" });
    fireEvent.keyDown(select, { key: "ArrowUp" });
    expect(options().map((o) => o[1])).toEqual(["true", "false", "false"]);
    fireEvent.keyDown(select, { key: "Enter" });
    expect(onChange).toHaveBeenCalledWith("armhf");
    expect(list()).toBeNull();
  });

  it("closes on Escape without closing the dialog around it; a later Escape reaches the dialog", () => {
    const { select, list, onEscape, onChange } = setup();
    fireEvent.keyDown(select, { key: " " });
    fireEvent.keyDown(select, { key: "End" });
    fireEvent.keyDown(select, { key: "Escape" });
    expect(list()).toBeNull();
    expect(onEscape).not.toHaveBeenCalled();
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.keyDown(select, { key: "Escape" });
    expect(onEscape).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["a press outside", () => fireEvent.mouseDown(screen.getByTestId("outside"))],
    ["a scroll behind it", () => fireEvent.scroll(document.body)],
    ["Tab", () => fireEvent.keyDown(screen.getByRole("combobox"), { key: "Tab" })],
    ["the window losing the focus", () => fireEvent.blur(window)],
    ["the window being resized", () => fireEvent(window, new Event("resize"))],
  ])("closes without a change on %s", (_, act) => {
    const { select, list, onChange } = setup();
    fireEvent.mouseDown(select);
    act();
    expect(list()).toBeNull();
    expect(onChange).not.toHaveBeenCalled();
  });

  it("stands under its caption, and a disabled field opens nothing", () => {
    const onChange = vi.fn();
    render(<ChoiceField caption="Track" value="armhf" choices={CHOICES} onChange={onChange} disabled />);
    const select = screen.getByLabelText("Track") as HTMLSelectElement;
    expect(select.disabled).toBe(true);
    fireEvent.mouseDown(select);
    fireEvent.keyDown(select, { key: " " });
    expect(document.querySelector(".choice-list")).toBeNull();
  });

  it("follows the pointer over the list, and keeps the native keys while closed", () => {
    const { select, options, onChange } = setup();
    fireEvent.mouseDown(select);
    fireEvent.mouseEnter(item("RISC-V"));
    expect(options().map((o) => o[1])).toEqual(["false", "false", "true"]);
    fireEvent.mouseDown(screen.getByTestId("outside"));
    fireEvent.change(select, { target: { value: "armhf" } });
    expect(onChange).toHaveBeenCalledWith("armhf");
  });
});
