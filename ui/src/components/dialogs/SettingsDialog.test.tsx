import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { SettingsDialog, type SettingsDialogProps } from "./SettingsDialog";
import { deferred, installFakeShell } from "../../test/fakeShell";
import { settle } from "../../test/pageShell";
import { settingsRecord } from "../../test/records";
import type { Settings } from "../../types";

type Handler = (args: Record<string, unknown>) => unknown;

async function open(settings: Partial<Settings> = {}, handlers: Record<string, Handler> = {}, over: Partial<SettingsDialogProps> = {}) {
  const shell = installFakeShell({ pi_cache_info: () => ({ present: true, bytes: 6_400_000_000, unreachable: false }), ...handlers });
  const props: SettingsDialogProps = {
    settings: settingsRecord(settings),
    onSave: vi.fn(),
    onClose: vi.fn(),
    onPiCheck: vi.fn(),
    onAndroidGuide: vi.fn(),
    ...over,
  };
  const view = render(<SettingsDialog {...props} />);
  await settle();
  return { shell, props, view };
}

const fieldAfter = (caption: string) => screen.getByText(caption).parentElement!.querySelector("input, select") as HTMLInputElement;
const saved = (props: SettingsDialogProps) => {
  fireEvent.click(screen.getByText("Save"));
  return (props.onSave as ReturnType<typeof vi.fn>).mock.calls.at(-1)![0] as Settings;
};

describe("SettingsDialog", () => {
  it("saves every key unchanged when nothing is edited", async () => {
    const { props } = await open({ setupDone: true, expoToken: "tok" });
    expect(saved(props)).toEqual(settingsRecord({ setupDone: true, expoToken: "tok" }));
  });

  it("saves each edit in a copy, leaving the given settings alone", async () => {
    const { props } = await open();
    fireEvent.change(fieldAfter("Build library folder"), { target: { value: "" } });
    fireEvent.click(screen.getByText("Reuse the Rust build cache per project"));
    fireEvent.click(screen.getByText("Keep the unpacked source folder after each build"));
    fireEvent.change(fieldAfter("Linux (WSL) name"), { target: { value: " Debian " } });
    fireEvent.change(fieldAfter("How to build"), { target: { value: "local" } });
    fireEvent.change(fieldAfter("Image type"), { target: { value: "armhf" } });
    expect(saved(props)).toEqual(
      settingsRecord({ libraryRoot: "", reuseCache: false, keepWork: true, wslDistro: " Debian ", expoMode: "local", piArch: "armhf" }),
    );
    expect(props.settings).toEqual(settingsRecord());
  });

  it.each([
    ["g", "G"],
    ["gb", "GB"],
    ["gbx", "GB"],
    ["g1", "G"],
    ["1", ""],
    ["g-", "G"],
    ["é", ""],
    ["", ""],
    // A paste is cleaned before it is limited.
    ["1gb", "GB"],
    [" u.s-a ", "US"],
  ])("turns a typed country %j into %j", async (typed, shown) => {
    const { props } = await open({ piCountry: "" });
    const field = fieldAfter("Wi-Fi country");
    fireEvent.change(field, { target: { value: typed } });
    expect(field.value).toBe(shown);
    expect(saved(props).piCountry).toBe(shown);
  });

  it("takes g, then b, and refuses a third letter typed anywhere", async () => {
    const { props } = await open({ piCountry: "" });
    const field = fieldAfter("Wi-Fi country");
    for (const [typed, shown] of [["g", "G"], ["gb", "GB"], ["GBx", "GB"], ["xGB", "GB"], ["G1B", "GB"]]) {
      fireEvent.change(field, { target: { value: typed } });
      expect(field.value).toBe(shown);
    }
    expect(saved(props).piCountry).toBe("GB");
  });

  it.each([
    ["  abc  ", "abc"],
    ["ab c", "ab c"],
    ["\tx\n", "x"],
  ])("trims a typed token %j to %j", async (typed, kept) => {
    const { props } = await open();
    const field = fieldAfter("Expo access token (cloud only, optional)");
    expect(field.type).toBe("password");
    expect(field.autocomplete).toBe("off");
    // The whole way to the token page, in the words of the Expo login error, on a line under the field.
    expect(field.placeholder).toBe("");
    expect(document.getElementById(field.getAttribute("aria-describedby")!)!.textContent).toBe(
      "From expo.dev > Account settings > Access tokens",
    );
    fireEvent.change(field, { target: { value: typed } });
    expect(saved(props).expoToken).toBe(kept);
  });

  it.each([
    ["piArch", "Image type", "aarch64", "32-bit (every Pi)"],
    ["expoMode", "How to build", "Cloud", "Expo cloud (recommended)"],
  ] as const)("shows an unknown %s as the first option and sends it back unchanged", async (key, caption, stored, label) => {
    const { props } = await open({ [key]: stored });
    const select = fieldAfter(caption) as unknown as HTMLSelectElement;
    expect(select.selectedOptions[0].textContent).toBe(label);
    expect(saved(props)[key]).toBe(stored);
  });

  it.each([
    ["Close", () => fireEvent.click(screen.getByText("Close"))],
    ["Cancel", () => fireEvent.click(screen.getByText("Cancel"))],
    ["a press on the backdrop", () => fireEvent.mouseDown(document.querySelector(".scrim")!)],
  ])("closes without saving on %s", async (_, act) => {
    const { props } = await open();
    act();
    expect(props.onClose).toHaveBeenCalledTimes(1);
    expect(props.onSave).not.toHaveBeenCalled();
  });

  it("stays open on Escape and on presses inside its panel", async () => {
    const { props } = await open();
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.mouseDown(document.querySelector(".modal")!);
    expect(props.onClose).not.toHaveBeenCalled();
    expect((document.querySelector(".scrim") as HTMLElement).style.zIndex).toBe("");
  });

  it("browses for the library from the copy's folder", async () => {
    const { shell, props } = await open({}, { "plugin:dialog|open": () => "E:\\Library" });
    fireEvent.click(screen.getByText("Browse"));
    await settle();
    expect(shell.calls.at(-1)!.args).toEqual({
      options: { directory: true, defaultPath: "C:\\Pelk Builder", title: "Choose the build library folder" },
    });
    expect(saved(props).libraryRoot).toBe("E:\\Library");
  });

  it("hands on the Pi check, the guide and the tools dialog", async () => {
    const renderTools = vi.fn((close: () => void) => (
      <button type="button" onClick={close}>
        tools here
      </button>
    ));
    const { props } = await open({}, {}, { renderTools });
    fireEvent.click(screen.getByText("Check this PC / install what is missing"));
    expect(props.onPiCheck).toHaveBeenCalledTimes(1);
    const guide = screen.getByText("First-time set-up guide (.txt)");
    expect(guide.getAttribute("data-tip")).toBe("Opens the step-by-step guide in Notepad");
    fireEvent.click(guide);
    expect(props.onAndroidGuide).toHaveBeenCalledTimes(1);
    expect(screen.queryByText("tools here")).toBeNull();
    fireEvent.change(fieldAfter("Linux (WSL) name"), { target: { value: "Kept" } });
    const body = () => (document.querySelector(".modal .panel-b") as HTMLElement).style.overflow;
    expect(body()).toBe("");
    fireEvent.click(screen.getByText("Check for updates"));
    // Covered by the tools dialog, the body shows no scroll bar that could be painted over it.
    expect(body()).toBe("hidden");
    fireEvent.click(screen.getByText("tools here"));
    expect(screen.queryByText("tools here")).toBeNull();
    expect(body()).toBe("");
    expect(saved(props).wslDistro).toBe("Kept");
  });

  describe("cache line", () => {
    const line = () => screen.getByText(/Checking\.\.\.|Saved base|Nothing saved|could not be read/);

    it("asks once and shows the size with a Clear cache button", async () => {
      const { shell } = await open();
      expect(shell.commands()).toEqual(["pi_cache_info"]);
      expect(line().textContent).toContain("Saved base: 6.4 GB. Pi builds only redo your project part.");
      expect(screen.getByText("Clear cache")).toBeTruthy();
    });

    it("keeps Checking... and offers no button when the question fails", async () => {
      await open({}, {
        pi_cache_info: () => {
          throw "wsl.exe not found";
        },
      });
      expect(line().textContent).toContain("Checking...");
      expect(screen.queryByText("Clear cache")).toBeNull();
    });

    it("offers no button when nothing is saved", async () => {
      await open({}, { pi_cache_info: () => ({ present: false, bytes: null, unreachable: false }) });
      expect(screen.queryByText("Clear cache")).toBeNull();
    });

    it("says the size could not be read, not that nothing is saved, when Linux did not answer", async () => {
      await open({}, { pi_cache_info: () => ({ present: false, bytes: null, unreachable: true }) });
      expect(line().textContent!.trim()).toBe("The cache size could not be read because Linux (WSL) did not answer.");
      expect(screen.queryByText("Clear cache")).toBeNull();
    });

    it("says the size could not be read yet, not that Linux did not answer, while another task in Linux runs", async () => {
      await open({}, { pi_cache_info: () => ({ present: false, bytes: null, busy: true }) });
      expect(line().textContent!.trim()).toBe(
        "The cache size could not be read yet because Pelk Builder is still busy with another task in Linux (WSL).",
      );
      expect(screen.queryByText("Clear cache")).toBeNull();
    });

    it("clears: the button waits for the answer, then the line says nothing is saved", async () => {
      const answer = deferred<null>();
      const { shell } = await open({}, { pi_cache_clear: () => answer.promise });
      fireEvent.click(screen.getByText("Clear cache"));
      const busy = screen.getByText("Clearing...") as HTMLButtonElement;
      expect(busy.disabled).toBe(true);
      fireEvent.click(busy);
      expect(shell.commands().filter((c) => c === "pi_cache_clear")).toHaveLength(1);
      answer.resolve(null);
      await settle();
      expect(line().textContent).toContain("Nothing saved yet. The first Pi build saves the base so later ones are quicker.");
      expect(screen.queryByText("Clear cache")).toBeNull();
    });

    it("stays as it was after a failed clear, ready to try again", async () => {
      await open({}, {
        pi_cache_clear: () => {
          throw "Wait for the running build to finish first";
        },
      });
      fireEvent.click(screen.getByText("Clear cache"));
      await settle();
      expect(line().textContent).toContain("Saved base: 6.4 GB.");
      expect((screen.getByText("Clear cache") as HTMLButtonElement).disabled).toBe(false);
    });
  });
});
