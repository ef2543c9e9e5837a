import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { UpdateDialog } from "./UpdateDialog";
import { ConfirmDialog } from "./ConfirmDialog";
import { PromptDialog } from "./PromptDialog";

const scrim = () => document.querySelector(".scrim") as HTMLElement;
const panel = () => document.querySelector(".panel.modal") as HTMLElement;

describe("UpdateDialog", () => {
  it("asks with the version, Yes focused, above the menus", () => {
    const onYes = vi.fn();
    const onNo = vi.fn();
    render(<UpdateDialog latest="0.0.24" onYes={onYes} onNo={onNo} />);
    expect(screen.getByText("Update available").className).toBe("label");
    expect(screen.getByText("Do you want to update to the latest version (0.0.24)?")).toBeTruthy();
    expect(screen.getByText("Yes opens the download page in your browser.").className).toBe("dim");
    expect(document.activeElement?.textContent).toBe("Yes");
    expect(scrim().style.zIndex).toBe("80");
    expect(panel().style.width).toBe("440px");
    fireEvent.click(screen.getByText("Yes"));
    expect(onYes).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByText("No"));
    expect(onNo).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["Escape", () => fireEvent.keyDown(window, { key: "Escape" })],
    ["a press on the backdrop", () => fireEvent.mouseDown(scrim())],
  ])("answers No on %s", (_, act) => {
    const onNo = vi.fn();
    render(<UpdateDialog latest="0.0.24" onYes={vi.fn()} onNo={onNo} />);
    act();
    expect(onNo).toHaveBeenCalledTimes(1);
  });
});

describe("ConfirmDialog", () => {
  const open = (danger: boolean) => {
    const onYes = vi.fn();
    const onNo = vi.fn();
    render(<ConfirmDialog title="Delete build?" body={<b>sure?</b>} confirmLabel="Delete build" danger={danger} onYes={onYes} onNo={onNo} />);
    return { onYes, onNo };
  };

  it.each([
    [true, "btn btn-danger"],
    [false, "btn btn-primary"],
  ])("with danger %s classes the confirming button %j", (danger, cls) => {
    const { onYes } = open(danger);
    expect(screen.getByText("Delete build").className).toBe(cls);
    expect(screen.getByText("sure?").tagName).toBe("B");
    expect(panel().style.width).toBe("460px");
    fireEvent.click(screen.getByText("Delete build"));
    expect(onYes).toHaveBeenCalledTimes(1);
  });

  it("has Cancel focused, so Enter right after opening cancels", () => {
    const { onYes, onNo } = open(true);
    expect(document.activeElement?.textContent).toBe("Cancel");
    fireEvent.click(document.activeElement!);
    expect(onNo).toHaveBeenCalledTimes(1);
    expect(onYes).not.toHaveBeenCalled();
  });

  it.each([
    ["Escape", () => fireEvent.keyDown(window, { key: "Escape" })],
    ["a press on the backdrop", () => fireEvent.mouseDown(scrim())],
  ])("answers No on %s, but not on a press inside the panel", (_, act) => {
    const { onNo } = open(true);
    fireEvent.mouseDown(panel());
    fireEvent.mouseDown(screen.getByText("sure?"));
    expect(onNo).not.toHaveBeenCalled();
    act();
    expect(onNo).toHaveBeenCalledTimes(1);
  });

  it("stops listening for Escape once gone", () => {
    const onNo = vi.fn();
    const { unmount } = render(<ConfirmDialog title="t" body="b" confirmLabel="OK" onYes={vi.fn()} onNo={onNo} />);
    unmount();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onNo).not.toHaveBeenCalled();
  });
});

describe("PromptDialog", () => {
  const open = () => {
    const onOk = vi.fn();
    const onCancel = vi.fn();
    render(<PromptDialog title="Rename project" label="Project name" initial="Pelk Decoder" confirmLabel="Rename" onOk={onOk} onCancel={onCancel} />);
    return { onOk, onCancel, field: screen.getByDisplayValue("Pelk Decoder") as HTMLInputElement };
  };

  it("starts focused on the whole initial text", () => {
    const { field } = open();
    expect(document.activeElement).toBe(field);
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, "Pelk Decoder".length]);
    expect(screen.getByText("Project name")).toBeTruthy();
  });

  it.each([
    ["Enter", (f: HTMLInputElement) => fireEvent.keyDown(f, { key: "Enter" })],
    ["the confirming button", () => fireEvent.click(screen.getByText("Rename"))],
  ])("sends the text untrimmed on %s", (_, confirm) => {
    const { field, onOk } = open();
    fireEvent.change(field, { target: { value: "  New name  " } });
    confirm(field);
    expect(onOk).toHaveBeenCalledWith("  New name  ");
  });

  it("sends an empty text as it is", () => {
    const { field, onOk } = open();
    fireEvent.change(field, { target: { value: "" } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(onOk).toHaveBeenCalledWith("");
  });

  it.each([
    ["Escape", () => fireEvent.keyDown(window, { key: "Escape" })],
    ["a press on the backdrop", () => fireEvent.mouseDown(scrim())],
    ["Cancel", () => fireEvent.click(screen.getByText("Cancel"))],
  ])("cancels on %s", (_, act) => {
    const { onCancel, onOk } = open();
    act();
    expect(onCancel).toHaveBeenCalledTimes(1);
    expect(onOk).not.toHaveBeenCalled();
  });
});
