import type { PiCacheInfo } from "../../types";

/** The pi-gen cache line; sizes in decimal gigabytes. */
export function piCacheText(info: PiCacheInfo | null): string {
  if (info === null) return "Checking...";
  // Not knowing is not the same as nothing saved.
  if (info.unreachable) return "The cache size could not be read because Linux (WSL) did not answer.";
  if (info.busy) return "The cache size could not be read yet because Pelk Builder is still busy with another task in Linux (WSL).";
  if (!info.present) return "Nothing saved yet. The first Pi build saves the base so later ones are quicker.";
  const size = info.bytes !== null && info.bytes > 0 ? `${(info.bytes / 1_000_000_000).toFixed(1)} GB` : "size unknown";
  return `Saved base: ${size}. Pi builds only redo your project part.`;
}
