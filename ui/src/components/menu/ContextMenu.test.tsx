import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { ContextMenu } from "./ContextMenu";
import { SEPARATOR, type MenuItem } from "./menuItems";

function openMenu(items: MenuItem[], x = 30, y = 40) {
  const onClose = vi.fn();
  const view = render(
    <div>
      <div data-testid="outside">outside</div>
      <ContextMenu x={x} y={y} items={items} onClose={onClose} />
    </div>,
  );
  return { onClose, menu: view.container.querySelector(".ctx") as HTMLElement, view };
}

describe("ContextMenu", () => {
  it("shows items and separators in order, at the pointer", () => {
    const { menu } = openMenu([{ label: "Open" }, SEPARATOR, { label: "Delete build...", disabled: true }]);
    expect([...menu.children].map((c) => [c.className, c.textContent, (c as HTMLButtonElement).disabled ?? null])).toEqual([
      ["ctx-item", "Open", false],
      ["ctx-sep", "", null],
      ["ctx-item", "Delete build...", true],
    ]);
    expect(menu.style.left).toBe("30px");
    expect(menu.style.top).toBe("40px");
  });

  it("closes first, then runs the pressed item", () => {
    const order: string[] = [];
    const onClose = vi.fn(() => order.push("close"));
    render(<ContextMenu x={0} y={0} items={[{ label: "Copy", onClick: () => order.push("copy") }]} onClose={onClose} />);
    fireEvent.click(screen.getByText("Copy"));
    expect(order).toEqual(["close", "copy"]);
  });

  it("closes on an item without an action", () => {
    const { onClose } = openMenu([{ label: "Nothing" }]);
    fireEvent.click(screen.getByText("Nothing"));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("neither runs nor closes on a disabled item, a separator or the menu itself", () => {
    const run = vi.fn();
    const { onClose, menu } = openMenu([{ label: "Rename", onClick: run, disabled: true }, SEPARATOR]);
    fireEvent.mouseDown(screen.getByText("Rename"));
    fireEvent.click(screen.getByText("Rename"));
    fireEvent.mouseDown(menu.querySelector(".ctx-sep")!);
    fireEvent.mouseDown(menu);
    expect(run).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
  });

  it.each([
    ["a press outside", () => fireEvent.mouseDown(screen.getByTestId("outside"))],
    ["a right-press outside", () => fireEvent.mouseDown(screen.getByTestId("outside"), { button: 2 })],
    ["Escape", () => fireEvent.keyDown(window, { key: "Escape" })],
    ["the window losing the focus", () => fireEvent.blur(window)],
    ["the window being resized", () => fireEvent(window, new Event("resize"))],
  ])("closes on %s", (_, act) => {
    const { onClose } = openMenu([{ label: "Open" }]);
    act();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("ignores other keys and stops listening once gone", () => {
    const { onClose, view } = openMenu([{ label: "Open" }]);
    fireEvent.keyDown(window, { key: "Enter" });
    expect(onClose).not.toHaveBeenCalled();
    view.unmount();
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.blur(window);
    expect(onClose).not.toHaveBeenCalled();
  });

  it("swallows a right-click on itself", () => {
    const { menu } = openMenu([{ label: "Open" }]);
    const e = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    act(() => {
      screen.getByText("Open").dispatchEvent(e);
    });
    expect(e.defaultPrevented).toBe(true);
    expect(menu).toBeTruthy();
  });

  it("moves inside the window by its measured size", () => {
    vi.spyOn(HTMLElement.prototype, "offsetWidth", "get").mockReturnValue(220);
    vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockReturnValue(200);
    const { menu } = openMenu([{ label: "Open" }], window.innerWidth - 5, window.innerHeight - 5);
    expect(menu.style.left).toBe(`${window.innerWidth - 224}px`);
    expect(menu.style.top).toBe(`${window.innerHeight - 204}px`);
  });
});
