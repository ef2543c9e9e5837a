import { act } from "@testing-library/react";
import { installFakeShell, type FakeShell } from "./fakeShell";
import { project, settingsRecord } from "./records";

type Handler = (args: Record<string, unknown>) => unknown;

/** A shell that answers the start-up commands of a library with projects A, B and C. */
export function pageShell(over: Record<string, Handler> = {}): FakeShell {
  return installFakeShell({
    get_settings: () => settingsRecord(),
    get_setup_info: () => ({ defaultLibrary: "C:\\Pelk Builder", previousLibrary: null }),
    list_projects: () => [project("A", 2), project("B", 1), project("C")],
    active_build: () => null,
    list_builds: () => [],
    check_update: () => ({ current: "0.0.23", latest: "0.0.23", available: false, url: "https://example.com/" }),
    ...over,
  });
}

/** Lets every answer that is already due arrive (works with fake timers too). */
export async function settle(): Promise<void> {
  await act(async () => {
    for (let i = 0; i < 20; i++) await Promise.resolve();
  });
}
