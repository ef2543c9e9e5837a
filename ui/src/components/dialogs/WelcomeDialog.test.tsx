import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { WelcomeDialog } from "./WelcomeDialog";
import { deferred, installFakeShell } from "../../test/fakeShell";
import { settle } from "../../test/pageShell";

const open = (previousPath: string | null = null) => {
  const onChoose = vi.fn();
  render(<WelcomeDialog defaultPath="C:\Pelk Builder" previousPath={previousPath} onChoose={onChoose} />);
  return { onChoose, field: screen.getByDisplayValue("C:\\Pelk Builder") as HTMLInputElement, use: screen.getByText("Use this folder") as HTMLButtonElement };
};

describe("WelcomeDialog", () => {
  it("offers the default folder, focused on its button, at the top of every layer", () => {
    const { use, onChoose } = open();
    expect(screen.getByText("Welcome to Pelk Builder")).toBeTruthy();
    expect(screen.getByText("Where should Pelk Builder save your projects and builds?")).toBeTruthy();
    expect(screen.getByText("Save folder").className).toBe("label");
    expect(document.activeElement).toBe(use);
    expect((document.querySelector(".scrim") as HTMLElement).style.zIndex).toBe("90");
    expect((document.querySelector(".modal") as HTMLElement).style.width).toBe("620px");
    expect(document.querySelector(".outcard")).toBeNull();
    fireEvent.click(use);
    expect(onChoose).toHaveBeenCalledWith("C:\\Pelk Builder");
  });

  it("chooses a typed folder without the spaces around it, and not a blank one", () => {
    const { field, use, onChoose } = open();
    fireEvent.change(field, { target: { value: "   " } });
    expect(use.disabled).toBe(true);
    fireEvent.change(field, { target: { value: "  D:\\Builds  " } });
    expect(use.disabled).toBe(false);
    fireEvent.click(use);
    expect(onChoose).toHaveBeenCalledWith("D:\\Builds");
  });

  it("offers an earlier library unchanged", () => {
    const { onChoose } = open(" E:\\Old Library ");
    expect(document.querySelector(".outcard")!.textContent).toContain("An existing library was found:  E:\\Old Library ");
    fireEvent.click(screen.getByText("Use my existing folder"));
    expect(onChoose).toHaveBeenCalledWith(" E:\\Old Library ");
  });

  it("cannot be dismissed by the backdrop or Escape", () => {
    const { onChoose } = open();
    fireEvent.mouseDown(document.querySelector(".scrim")!);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(document.querySelector(".scrim")).not.toBeNull();
    expect(onChoose).not.toHaveBeenCalled();
  });

  it("browses for a folder inside the shell, starting at the field's text", async () => {
    const shell = installFakeShell({ "plugin:dialog|open": () => "D:\\Picked" });
    const { field } = open();
    fireEvent.click(screen.getByText("Browse"));
    await settle();
    expect(field.value).toBe("D:\\Picked");
    expect(shell.calls[0].args).toEqual({
      options: { directory: true, defaultPath: "C:\\Pelk Builder", title: "Choose where Pelk Builder saves your builds" },
    });
  });

  it.each([
    ["a cancelled picker", () => null],
    [
      "a failed picker",
      () => {
        throw "dialog failed";
      },
    ],
  ])("keeps the field after %s", async (_, answer) => {
    installFakeShell({ "plugin:dialog|open": answer });
    const { field } = open();
    fireEvent.click(screen.getByText("Browse"));
    await settle();
    expect(field.value).toBe("C:\\Pelk Builder");
  });

  it("does nothing on Browse outside the shell", async () => {
    const { field } = open();
    fireEvent.click(screen.getByText("Browse"));
    await settle();
    expect(field.value).toBe("C:\\Pelk Builder");
  });

  it("takes a picked folder that arrives later", async () => {
    const answer = deferred<string>();
    installFakeShell({ "plugin:dialog|open": () => answer.promise });
    const { field } = open();
    fireEvent.click(screen.getByText("Browse"));
    answer.resolve("D:\\Picked");
    await settle();
    expect(field.value).toBe("D:\\Picked");
  });
});
