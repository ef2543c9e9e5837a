/** One line of a checklist: a mark, then what was checked. */
export function CheckLine({ ok, label }: { ok: boolean; label: string }) {
  return (
    <div style={{ display: "flex", alignItems: "baseline", gap: 8 }}>
      <span style={{ flex: "none", width: 14, color: ok ? "var(--green)" : "var(--accent-2)" }}>{ok ? "✓" : "✗"}</span>
      <span className={ok ? "dim" : undefined}>{label}</span>
    </div>
  );
}
