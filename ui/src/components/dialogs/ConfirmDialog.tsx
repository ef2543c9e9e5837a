import type { ReactNode } from "react";
import { DialogButtons, ModalFrame } from "./ModalFrame";
import { closeOnEscape } from "./closeOnEscape";

export interface ConfirmDialogProps {
  title: string;
  body: ReactNode;
  confirmLabel: string;
  danger?: boolean;
  onYes(): void;
  onNo(): void;
}

/** A yes/no question; Cancel has the focus, so Enter right away does not confirm. */
export function ConfirmDialog({ title, body, confirmLabel, danger = false, onYes, onNo }: ConfirmDialogProps) {
  closeOnEscape(onNo);
  return (
    <ModalFrame z={80} width={460} title={title} onBackdrop={onNo}>
      <div>{body}</div>
      <DialogButtons>
        <button type="button" className="btn" autoFocus onClick={onNo}>
          Cancel
        </button>
        <button type="button" className={danger ? "btn btn-danger" : "btn btn-primary"} onClick={onYes}>
          {confirmLabel}
        </button>
      </DialogButtons>
    </ModalFrame>
  );
}
