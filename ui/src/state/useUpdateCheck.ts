import { useEffect, useState } from "react";
import { api } from "../bridge/api";

export const UPDATE_CHECK_MS = 360 * 60 * 1000;

/** The newer version the update check offers, or null. A failed check changes nothing. */
export function useUpdateCheck(): string | null {
  const [latest, setLatest] = useState<string | null>(null);
  useEffect(() => {
    let gone = false;
    const check = () => {
      api.checkUpdate().then(
        (info) => {
          if (!gone) setLatest(info.available ? info.latest : null);
        },
        () => {},
      );
    };
    check();
    const timer = setInterval(check, UPDATE_CHECK_MS);
    return () => {
      gone = true;
      clearInterval(timer);
    };
  }, []);
  return latest;
}
