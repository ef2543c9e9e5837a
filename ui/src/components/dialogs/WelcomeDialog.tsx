import { useState } from "react";
import { inShell } from "../../bridge/shellBridge";
import { pickFolder } from "../../bridge/pickFolder";
import { DialogButtons, ModalFrame } from "./ModalFrame";

export interface WelcomeDialogProps {
  defaultPath: string;
  previousPath: string | null;
  onChoose(folder: string): void;
}

/** The first run's question: where the library lives. It is left only by choosing a folder. */
export function WelcomeDialog({ defaultPath, previousPath, onChoose }: WelcomeDialogProps) {
  const [folder, setFolder] = useState(defaultPath);

  const browse = async () => {
    // Outside the shell there is no folder picker.
    if (!inShell()) return;
    const picked = await pickFolder(folder, "Choose where Pelk Builder saves your builds");
    if (picked !== null) setFolder(picked);
  };

  return (
    <ModalFrame z={90} width={620} title="Welcome to Pelk Builder">
      <div>Where should Pelk Builder save your projects and builds?</div>
      <div style={{ display: "grid", gap: 6 }}>
        <span className="label">Save folder</span>
        <div style={{ display: "flex", gap: 8 }}>
          <input className="field" value={folder} onChange={(e) => setFolder(e.target.value)} />
          <button type="button" className="btn" onClick={() => void browse()}>
            Browse
          </button>
        </div>
        <div className="dim">
          The default is a new Pelk Builder folder on the drive this program is running from. Every zip, installer, exe,
          document and log is kept here, in plain folders. You can change it later in Settings.
        </div>
      </div>
      {previousPath !== null && (
        <div className="outcard" style={{ display: "flex", alignItems: "center", gap: 10 }}>
          <span className="dim" style={{ flex: 1, minWidth: 0 }}>
            An existing library was found: <span className="mid">{previousPath}</span>
          </span>
          <button type="button" className="btn btn-sm" onClick={() => onChoose(previousPath)}>
            Use my existing folder
          </button>
        </div>
      )}
      <DialogButtons>
        <button
          type="button"
          className="btn btn-primary"
          autoFocus
          disabled={folder.trim() === ""}
          onClick={() => onChoose(folder.trim())}
        >
          Use this folder
        </button>
      </DialogButtons>
    </ModalFrame>
  );
}
