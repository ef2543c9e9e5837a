import type { AndroidOpts } from "../../types";
import type { Choice } from "./ChoiceField";

/** The Google Play tracks offered, in this order. */
export const TRACK_OPTIONS: { value: AndroidOpts["track"]; label: string }[] = [
  { value: "internal", label: "Internal testing" },
  { value: "alpha", label: "Closed testing (alpha)" },
  { value: "beta", label: "Open testing (beta)" },
  { value: "production", label: "Production" },
];

/** The release statuses offered; the options file also knows others. */
export const RELEASE_STATUS_OPTIONS: Choice[] = [
  { value: "draft", label: "Draft" },
  { value: "completed", label: "Completed (roll out)" },
];

/**
 * The status list for a working copy: a status stored outside the page (for
 * example "halted") shows as one more entry, so the list shows what Save stores.
 */
export function statusChoices(current: string): Choice[] {
  return RELEASE_STATUS_OPTIONS.some((o) => o.value === current)
    ? RELEASE_STATUS_OPTIONS
    : [...RELEASE_STATUS_OPTIONS, { value: current, label: current }];
}

/** The line the dialog says each build will log before it sends the AAB. */
export function submitPreview(opts: Pick<AndroidOpts, "track" | "releaseStatus">): string {
  const track = TRACK_OPTIONS.find((t) => t.value === opts.track)?.label ?? opts.track;
  const status = opts.releaseStatus === "draft" ? "Draft" : "Completed";
  return `Each build will log: "Send <app> <version> (<versionCode>) to Google Play: ${track}, ${status}" before it uploads.`;
}
