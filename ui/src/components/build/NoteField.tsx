import { useEffect, useState } from "react";

/**
 * A build's notes. Typing changes only the row's copy; leaving the field sends
 * the copy when it differs from the stored note. A new stored note replaces the copy.
 */
export function NoteField({ note, onNote }: { note: string; onNote(text: string): void }) {
  const [copy, setCopy] = useState(note);
  useEffect(() => setCopy(note), [note]);
  return (
    <textarea
      className="field"
      placeholder="What changed in this build, what to test..."
      value={copy}
      onChange={(e) => setCopy(e.target.value)}
      onBlur={() => {
        if (copy !== note) onNote(copy);
      }}
    />
  );
}
