// Runs in the page before its scripts (addInitScript): plays the shell's
// window.__PELK__ with fixed answers that a test can change while it runs.
export function installFakeBridge(setup) {
  const answers = new Map(Object.entries(setup.answers ?? {}));
  const errors = new Map(Object.entries(setup.errors ?? {}));
  const listeners = new Map();
  const calls = [];
  // Commands whose answers wait until the test releases them.
  const held = new Map();
  if (setup.theme) localStorage.setItem("pelk-builder-theme", setup.theme);
  if (setup.lastProject) localStorage.setItem("pelkb.lastProject", setup.lastProject);

  window.__PELK__ = {
    invoke(command, args) {
      calls.push({ command, args });
      if (held.has(command)) return new Promise((resolve, reject) => held.get(command).push({ resolve, reject }));
      if (errors.has(command)) return Promise.reject(errors.get(command));
      if (!answers.has(command)) return Promise.reject(`Command ${command} not found`);
      return Promise.resolve(structuredClone(answers.get(command)));
    },
    listen(event, callback) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(callback);
      return Promise.resolve(() => listeners.get(event).delete(callback));
    },
  };

  window.__fake = {
    calls,
    answer: (command, value) => {
      errors.delete(command);
      answers.set(command, value);
    },
    fail: (command, text) => errors.set(command, text),
    hold: (command) => held.set(command, []),
    /** Answers every held call of the command with the value, or fails them with `error`. */
    release: (command, value, error) => {
      const waiting = held.get(command) ?? [];
      held.delete(command);
      waiting.forEach((w) => (error === undefined ? w.resolve(structuredClone(value)) : w.reject(error)));
    },
    emit: (event, payload) => [...(listeners.get(event) ?? [])].forEach((cb) => cb({ event, payload })),
    listening: (event) => listeners.get(event)?.size ?? 0,
    sent: (command) => calls.filter((c) => c.command === command).map((c) => c.args),
  };
}
