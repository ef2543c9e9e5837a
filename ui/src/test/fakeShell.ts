import type { ShellBridge, ShellEvent } from "../bridge/shellBridge";

type Handler = (args: Record<string, unknown>) => unknown;

export interface Call {
  command: string;
  args: Record<string, unknown>;
}

export interface FakeShell {
  /** Every invoke, in the order sent. */
  calls: Call[];
  /** Answers a command: the handler's value (or promise) resolves it, a throw rejects it. */
  answer(command: string, handler: Handler): void;
  /** Sends an event to every listener of that name. */
  emit(event: string, payload: unknown): void;
  /** How many listeners each event has now. */
  listenerCount(event: string): number;
  commands(): string[];
  bridge: ShellBridge;
}

/**
 * Stands in for window.__PELK__ with the shell's contract: invoke resolves with
 * the answer or rejects with a plain string ("Command x not found" for a command
 * nobody answers); listen resolves with an unlisten function.
 */
export function installFakeShell(handlers: Record<string, Handler> = {}): FakeShell {
  const table = new Map(Object.entries(handlers));
  const listeners = new Map<string, Set<(e: ShellEvent) => void>>();
  const calls: Call[] = [];

  const bridge: ShellBridge = {
    invoke(command, args) {
      calls.push({ command, args });
      const handler = table.get(command);
      if (!handler) return Promise.reject(`Command ${command} not found`);
      try {
        return Promise.resolve(handler(args));
      } catch (e) {
        return Promise.reject(e);
      }
    },
    listen(event, callback) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      set.add(callback);
      return Promise.resolve(() => {
        set.delete(callback);
      });
    },
  };
  window.__PELK__ = bridge;

  return {
    calls,
    answer: (command, handler) => void table.set(command, handler),
    emit(event, payload) {
      [...(listeners.get(event) ?? [])].forEach((cb) => cb({ event, payload }));
    },
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
    commands: () => calls.map((c) => c.command),
    bridge,
  };
}

export function removeFakeShell(): void {
  delete window.__PELK__;
}

/** A promise whose outcome the test decides. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
