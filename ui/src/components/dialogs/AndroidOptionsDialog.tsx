import { useEffect, useState } from "react";
import type { AndroidOpts } from "../../types";
import { api } from "../../bridge/api";
import { errorText } from "../../bridge/errorText";
import type { AndroidOptionsSlot } from "../dialogSlots";
import { DialogButtons, ModalFrame } from "./ModalFrame";
import { CheckOption } from "./CheckOption";
import { ChoiceField } from "./ChoiceField";
import { TRACK_OPTIONS, statusChoices, submitPreview } from "./androidChoices";

export type AndroidOptionsDialogProps = AndroidOptionsSlot;

/** Edits a copy of one project's Android options; nothing reaches the core before Save. */
export function AndroidOptionsDialog({ project, hasToken, onClose, onSaved, onError }: AndroidOptionsDialogProps) {
  const [opts, setOpts] = useState<AndroidOpts | null>(null);

  useEffect(() => {
    // An answer for a project the dialog no longer shows is dropped, so Save
    // can never store one project's options under another's name.
    let current = true;
    setOpts(null);
    api.getAndroidOptions(project).then(
      (answer) => {
        if (current) setOpts(answer);
      },
      (failure) => {
        if (!current) return;
        onError(errorText(failure));
        onClose();
      },
    );
    return () => {
      current = false;
    };
    // The callbacks change with every render of the main view; only the project decides a read.
  }, [project]);

  if (opts === null) return null;

  const edit = (change: Partial<AndroidOpts>) => setOpts((o) => (o === null ? o : { ...o, ...change }));
  const save = () => {
    api.setAndroidOptions(project, opts).then(() => onSaved(), (failure) => onError(errorText(failure)));
  };

  return (
    <ModalFrame
      title={`Android options: ${project}`}
      onBackdrop={onClose}
      headerEnd={
        <button type="button" className="btn btn-sm" onClick={onClose}>
          Close
        </button>
      }
    >
      <div className="dim">Used when a dropped Expo zip is built on Expo's cloud. Each choice is saved for this project.</div>
      <CheckOption
        checked={opts.buildApk}
        onChange={(v) => edit({ buildApk: v })}
        text="Build APK (profile preview)"
        hint="Installs straight on a phone or tablet."
      />
      <CheckOption
        checked={opts.buildAab}
        // Without an AAB there is nothing to send.
        onChange={(v) => edit(v ? { buildAab: true } : { buildAab: false, submit: false })}
        text="Build AAB (profile production)"
        hint="The only file Google Play accepts. Cannot be installed on a phone directly."
      />
      <CheckOption
        checked={opts.submit}
        disabled={!opts.buildAab}
        onChange={(v) => edit({ submit: v })}
        text="Send the AAB to Google Play after it builds"
        hint="Off until you switch it on. Only runs once the AAB has finished and its versionCode is higher than the last one sent."
      />
      <div style={{ display: "grid", gridTemplateColumns: "1fr 1fr", gap: 10, opacity: opts.submit ? 1 : 0.55 }}>
        <ChoiceField
          caption="Track"
          value={opts.track}
          choices={TRACK_OPTIONS}
          disabled={!opts.submit}
          onChange={(v) => edit({ track: v as AndroidOpts["track"] })}
        />
        <ChoiceField
          caption="Status"
          value={opts.releaseStatus}
          choices={statusChoices(opts.releaseStatus)}
          disabled={!opts.submit}
          onChange={(v) => edit({ releaseStatus: v as AndroidOpts["releaseStatus"] })}
        />
      </div>
      {opts.submit && <div className="dim">{submitPreview(opts)}</div>}
      <div className="dim" style={{ lineHeight: 1.5 }}>
        <div>
          Expo login:{" "}
          <b>{hasToken ? "access token set in Settings" : "no token in Settings (uses the Expo login on this PC)"}</b>
        </div>
        <div>
          Google Play key: <b>held by Expo, so it cannot be checked from here.</b> Upload it once with{" "}
          <code>npx eas-cli credentials --platform android</code>. If a send fails with a permission message, the key is
          missing or the service account lacks Play Console access. Never put the key file in the zip.
        </div>
        <div>
          Last versionCode sent to Google Play: <b>{opts.lastSubmittedCode === 0 ? "none yet" : opts.lastSubmittedCode}</b>
        </div>
      </div>
      <DialogButtons>
        <button type="button" className="btn" onClick={onClose}>
          Cancel
        </button>
        <button type="button" className="btn btn-primary" disabled={!opts.buildApk && !opts.buildAab} onClick={save}>
          Save
        </button>
      </DialogButtons>
    </ModalFrame>
  );
}
