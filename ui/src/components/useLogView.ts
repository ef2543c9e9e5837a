import { useCallback, useEffect, useRef, useState } from "react";
import type { Library } from "../state/useLibrary";
import { api } from "../bridge/api";
import { showError } from "../toasts/showToast";

const HIGHLIGHT_MS = 900;
const BRING_INTO_VIEW_MS = 50;
const NO_LOG = "(this build has no log)";

/** The log panel's own state: shown or hidden, and the flash after a saved log is opened. */
export function useLogView(library: Pick<Library, "setSavedLog">) {
  const [shown, setShown] = useState(true);
  const [viewCount, setViewCount] = useState(0);
  const [highlight, setHighlight] = useState(false);
  const panelRef = useRef<HTMLElement>(null);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const { setSavedLog } = library;

  const later = useCallback((ms: number, run: () => void) => {
    const t = setTimeout(() => {
      timers.current.delete(t);
      run();
    }, ms);
    timers.current.add(t);
  }, []);

  useEffect(() => {
    const all = timers.current;
    return () => all.forEach(clearTimeout);
  }, []);

  const viewSavedLog = useCallback(
    async (project: string, id: string) => {
      let text: string;
      try {
        text = await api.readLog(project, id);
      } catch (e) {
        showError(e);
        return;
      }
      setSavedLog({ project, id, text: text || NO_LOG });
      setShown(true);
      setViewCount((n) => n + 1);
      setHighlight(true);
      later(HIGHLIGHT_MS, () => setHighlight(false));
      later(BRING_INTO_VIEW_MS, () => panelRef.current?.scrollIntoView?.({ behavior: "smooth", block: "nearest" }));
    },
    [later, setSavedLog],
  );

  return { shown, setShown, viewCount, highlight, panelRef, viewSavedLog };
}
