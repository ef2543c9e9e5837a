export interface Choice {
  value: string;
  label: string;
}

export interface ChoiceFieldProps {
  caption: string;
  value: string;
  choices: Choice[];
  onChange(value: string): void;
  disabled?: boolean;
}

/** A list to choose from, under a dimmed caption. */
export function ChoiceField({ caption, value, choices, onChange, disabled = false }: ChoiceFieldProps) {
  return (
    <label style={{ display: "grid", gap: 4 }}>
      <span className="dim">{caption}</span>
      <select className="field" value={value} disabled={disabled} onChange={(e) => onChange(e.target.value)}>
        {choices.map((o) => (
          <option key={o.value} value={o.value}>
            {o.label}
          </option>
        ))}
      </select>
    </label>
  );
}
