import { useEffect, useRef, useState } from "react";
import { DialogButtons, ModalFrame } from "./ModalFrame";
import { closeOnEscape } from "./closeOnEscape";

export interface PromptDialogProps {
  title: string;
  label: string;
  initial: string;
  confirmLabel: string;
  /** Gets the text exactly as typed: untrimmed, possibly empty. */
  onOk(value: string): void;
  onCancel(): void;
}

export function PromptDialog({ title, label, initial, confirmLabel, onOk, onCancel }: PromptDialogProps) {
  const [value, setValue] = useState(initial);
  const input = useRef<HTMLInputElement>(null);
  closeOnEscape(onCancel);
  useEffect(() => {
    input.current?.focus();
  }, []);
  return (
    <ModalFrame z={80} width={460} title={title} onBackdrop={onCancel}>
      <label style={{ display: "grid", gap: 6 }}>
        <span className="label">{label}</span>
        <input
          ref={input}
          className="field"
          value={value}
          onChange={(e) => setValue(e.target.value)}
          onFocus={(e) => e.target.select()}
          onKeyDown={(e) => {
            if (e.key === "Enter") onOk(value);
          }}
        />
      </label>
      <DialogButtons>
        <button type="button" className="btn" onClick={onCancel}>
          Cancel
        </button>
        <button type="button" className="btn btn-primary" onClick={() => onOk(value)}>
          {confirmLabel}
        </button>
      </DialogButtons>
    </ModalFrame>
  );
}
