// Local storage may be missing or throw (private modes, full quota, a locked
// profile). The page keeps working without it: reads give null, writes are dropped.

export function readStored(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeStored(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // Not remembering is harmless.
  }
}
