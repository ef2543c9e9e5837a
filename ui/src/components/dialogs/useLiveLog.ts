import { useCallback, useState } from "react";
import { useEventSubscription } from "../../state/useEventSubscription";

/** A line as the core sent it; anything but text is shown in its plain text form. */
const lineText = (payload: unknown) => (typeof payload === "string" ? payload : String(payload));

/**
 * The lines of one log event while the calling dialog is shown: every line is
 * appended, whoever sent it, and only the newest `keep` lines plus the new one stay.
 * Returns the lines and a function that empties them.
 */
export function useLiveLog(event: string, keep: number): [string[], () => void] {
  const [lines, setLines] = useState<string[]>([]);
  useEventSubscription<unknown>(event, (payload) => {
    setLines((held) => [...(held.length > keep ? held.slice(held.length - keep) : held), lineText(payload)]);
  });
  const clear = useCallback(() => setLines([]), []);
  return [lines, clear];
}
