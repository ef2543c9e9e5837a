const LIMIT = 2;

/**
 * The Wi-Fi country as the field keeps it after an edit: upper-cased, letters A to Z
 * only, at most two. The edit is cleaned before it is limited, so pasting "1gb" into
 * the empty field gives "GB". When the cleaned text is too long, only what the edit
 * inserted is cut, as a field's own length limit does: with "GB" in the field a third
 * letter is refused wherever it is typed, and "usa" pasted over the whole text gives "US".
 */
export function countryText(previous: string, typed: string): string {
  const next = typed.toUpperCase().replace(/[^A-Z]/g, "");
  if (next.length <= LIMIT) return next;
  const shortest = Math.min(previous.length, next.length);
  let head = 0;
  while (head < shortest && previous[head] === next[head]) head++;
  let tail = 0;
  while (tail < shortest - head && previous[previous.length - 1 - tail] === next[next.length - 1 - tail]) tail++;
  const inserted = next.slice(head, next.length - tail);
  const room = Math.max(0, LIMIT - head - tail);
  return (next.slice(0, head) + inserted.slice(0, room) + next.slice(next.length - tail)).slice(0, LIMIT);
}
