import { useEffect, useState } from "react";

/** The page's clock, ticking once a second while a build is followed. */
export function useClock(liveBuildId: string | null): number {
  const [clock, setClock] = useState(() => Date.now());
  useEffect(() => {
    if (liveBuildId === null) return;
    const timer = setInterval(() => setClock(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [liveBuildId]);
  return clock;
}
