export interface CheckOptionProps {
  checked: boolean;
  onChange(checked: boolean): void;
  text: string;
  hint: string;
  disabled?: boolean;
}

/** A check box with its caption and, beneath the caption, a hint; the whole line is clickable. */
export function CheckOption({ checked, onChange, text, hint, disabled = false }: CheckOptionProps) {
  return (
    <label className="check">
      <input type="checkbox" checked={checked} disabled={disabled} onChange={(e) => onChange(e.target.checked)} />
      <span>
        {text}
        <div className="dim">{hint}</div>
      </span>
    </label>
  );
}
