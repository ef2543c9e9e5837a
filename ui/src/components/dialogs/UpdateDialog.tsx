import { DialogButtons, ModalFrame } from "./ModalFrame";
import { closeOnEscape } from "./closeOnEscape";

export interface UpdateDialogProps {
  latest: string;
  onYes(): void;
  onNo(): void;
}

export function UpdateDialog({ latest, onYes, onNo }: UpdateDialogProps) {
  closeOnEscape(onNo);
  return (
    <ModalFrame z={80} width={440} title="Update available" onBackdrop={onNo}>
      <div>Do you want to update to the latest version ({latest})?</div>
      <div className="dim">Yes opens the download page in your browser.</div>
      <DialogButtons>
        <button type="button" className="btn" onClick={onNo}>
          No
        </button>
        <button type="button" className="btn btn-primary" autoFocus onClick={onYes}>
          Yes
        </button>
      </DialogButtons>
    </ModalFrame>
  );
}
