export type BusHandler = (payload: unknown) => void;

/** An in-page stand-in for the core's events. */
export interface EventBus {
  on(event: string, handler: BusHandler): () => void;
  emit(event: string, payload: unknown): void;
}

export function createEventBus(): EventBus {
  const handlers = new Map<string, Set<BusHandler>>();
  return {
    on(event, handler) {
      let set = handlers.get(event);
      if (!set) handlers.set(event, (set = new Set()));
      set.add(handler);
      return () => set.delete(handler);
    },
    emit(event, payload) {
      // A copy, so a handler that unsubscribes does not disturb the loop.
      [...(handlers.get(event) ?? [])].forEach((h) => h(payload));
    },
  };
}
