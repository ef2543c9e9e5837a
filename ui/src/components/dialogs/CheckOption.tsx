export interface CheckOptionProps {
  checked: boolean;
  onChange(checked: boolean): void;
  text: string;
  hint: string;
  disabled?: boolean;
}

/** How a line that cannot be switched shows its caption and hint, as the lists it leads to. */
const OFF_OPACITY = 0.55;

/** A check box with its caption and, beneath the caption, a hint; the whole line is clickable. */
export function CheckOption({ checked, onChange, text, hint, disabled = false }: CheckOptionProps) {
  return (
    <label className="check">
      <input type="checkbox" checked={checked} disabled={disabled} onChange={(e) => onChange(e.target.checked)} />
      {/* Faded with its box: the whole line reads as off. */}
      <span style={disabled ? { opacity: OFF_OPACITY } : undefined}>
        {text}
        <div className="dim">{hint}</div>
      </span>
    </label>
  );
}
