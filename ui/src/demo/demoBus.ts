import { createEventBus } from "./eventBus";

/** The events of the demo backend, for pages running outside the shell. */
export const demoBus = createEventBus();
