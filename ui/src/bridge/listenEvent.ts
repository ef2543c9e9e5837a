import { shellBridge, type Unlisten } from "./shellBridge";
import { demoBus } from "../demo/demoBus";

/**
 * Subscribes to one event of the core; the handler gets the event's payload.
 * Resolves with the function that ends the subscription (safe to call twice).
 */
export async function listenEvent<P = unknown>(event: string, handler: (payload: P) => void): Promise<Unlisten> {
  const bridge = shellBridge();
  const unlisten = bridge
    ? await bridge.listen(event, (e) => handler(e.payload as P))
    : demoBus.on(event, (payload) => handler(payload as P));
  let ended = false;
  return () => {
    if (ended) return;
    ended = true;
    unlisten();
  };
}
