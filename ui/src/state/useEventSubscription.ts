import { useEffect, useRef } from "react";
import { listenEvent } from "../bridge/listenEvent";

/**
 * Subscribes to an event for as long as the component is shown. The handler is
 * always the latest one given, so it reads the state of the moment the event
 * arrives. A subscription that completes after the component went is ended at once.
 * While `enabled` is false nothing is subscribed.
 */
export function useEventSubscription<P>(event: string, handler: (payload: P) => void, enabled = true): void {
  const handlerRef = useRef(handler);
  handlerRef.current = handler;

  useEffect(() => {
    if (!enabled) return;
    let gone = false;
    let unlisten: (() => void) | null = null;
    listenEvent<P>(event, (payload) => {
      if (!gone) handlerRef.current(payload);
    }).then(
      (end) => {
        if (gone) end();
        else unlisten = end;
      },
      (err) => console.error(`Could not listen to "${event}":`, err),
    );
    return () => {
      gone = true;
      unlisten?.();
    };
  }, [event, enabled]);
}
