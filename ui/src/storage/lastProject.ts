import { readStored, writeStored } from "./safeStorage";

const LAST_PROJECT_KEY = "pelkb.lastProject";

/** The project selected last, or null. */
export function readLastProject(): string | null {
  return readStored(LAST_PROJECT_KEY);
}

export function storeLastProject(name: string): void {
  writeStored(LAST_PROJECT_KEY, name);
}
