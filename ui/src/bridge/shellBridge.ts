// The object the shell injects before the page's scripts run. Only the command
// layer touches it; tests replace it with a fake.

export interface ShellEvent {
  event: string;
  payload: unknown;
}

export type Unlisten = () => void;

export interface ShellBridge {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, callback: (event: ShellEvent) => void): Promise<Unlisten>;
}

declare global {
  interface Window {
    __PELK__?: ShellBridge;
  }
}

/** The shell's bridge, or undefined when the page runs in a plain browser. */
export function shellBridge(): ShellBridge | undefined {
  return typeof window === "undefined" ? undefined : (window.__PELK__ ?? undefined);
}

/** True when the page runs inside the app shell. */
export function inShell(): boolean {
  return shellBridge() !== undefined;
}
