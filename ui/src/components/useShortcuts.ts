import { useEffect, useRef } from "react";
import { shortcutFor, type Shortcut, type ShortcutState } from "../actions/shortcuts";

/** Ctrl/Cmd + C, X and V on the window, acting on the state of the moment the key is pressed. */
export function useShortcuts(state: ShortcutState, run: (shortcut: Shortcut, project: string) => void): void {
  const latest = useRef({ state, run });
  latest.current = { state, run };

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const { state, run } = latest.current;
      const shortcut = shortcutFor(e, state);
      if (shortcut === null || state.project === null) return;
      e.preventDefault();
      run(shortcut, state.project);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}
