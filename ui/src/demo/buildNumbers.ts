// Build numbers are dotted decimals compared part by part as numbers; on an
// equal prefix the longer number is the higher one.

export function compareBuildNumbers(a: string, b: string): number {
  const pa = a.split(".").map(Number);
  const pb = b.split(".").map(Number);
  for (let i = 0; i < Math.min(pa.length, pb.length); i++) {
    if (pa[i] !== pb[i]) return pa[i] - pb[i];
  }
  return pa.length - pb.length;
}

/** The number after the highest one: its last part raised by one. */
export function nextBuildNumber(existing: string[]): string {
  if (existing.length === 0) return "0.0.1";
  const highest = [...existing].sort(compareBuildNumbers).pop()!;
  const parts = highest.split(".").map(Number);
  parts[parts.length - 1] += 1;
  return parts.join(".");
}

/** The first dotted version in a file name ("pelk-decoder-0.0.78.zip" gives "0.0.78"). */
export function versionInName(name: string): string | null {
  const m = /(\d{1,9}(?:\.\d{1,9})+)/.exec(name.replace(/\.zip$/i, ""));
  return m ? m[1] : null;
}
