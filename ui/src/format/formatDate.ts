const dateFormat = new Intl.DateTimeFormat("en-GB", {
  day: "2-digit",
  month: "short",
  year: "numeric",
  hour: "2-digit",
  minute: "2-digit",
  hour12: false,
});

/** Unix seconds as local date and time, e.g. "05 Mar 2025, 14:07"; 0 or none gives "". */
export function formatDate(ts: number | null | undefined): string {
  if (!ts) return "";
  return dateFormat.format(new Date(ts * 1000));
}
