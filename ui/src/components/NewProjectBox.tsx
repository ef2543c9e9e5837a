export interface NewProjectBoxProps {
  name: string;
  onChange(name: string): void;
  onCancel(): void;
  /** The core cleans and checks the name; the box sends it as typed. */
  onCreate(): void;
}

export function NewProjectBox({ name, onChange, onCancel, onCreate }: NewProjectBoxProps) {
  return (
    <div style={{ display: "grid", gap: 6, marginBottom: 10 }}>
      <input
        className="field"
        autoFocus
        placeholder="Project name (e.g. Pelk Decoder)"
        value={name}
        onChange={(e) => onChange(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter") onCreate();
        }}
      />
      <div style={{ display: "flex", justifyContent: "flex-end", gap: 6 }}>
        <button type="button" className="btn btn-sm" onClick={onCancel}>
          Cancel
        </button>
        <button type="button" className="btn btn-sm btn-primary" onClick={onCreate}>
          Create
        </button>
      </div>
    </div>
  );
}
