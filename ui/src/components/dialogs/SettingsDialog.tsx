import { useEffect, useId, useRef, useState, type ReactNode } from "react";
import type { PiCacheInfo, Settings } from "../../types";
import { api } from "../../bridge/api";
import { pickFolder } from "../../bridge/pickFolder";
import { DialogButtons, ModalFrame } from "./ModalFrame";
import { piCacheText } from "./piCacheText";
import { CheckOption } from "./CheckOption";
import { ChoiceField } from "./ChoiceField";
import { countryText } from "./countryText";

export interface SettingsDialogProps {
  settings: Settings;
  onSave(settings: Settings): void;
  onClose(): void;
  onPiCheck(): void;
  /** Opens the Android first-time set-up guide. */
  onAndroidGuide(): void;
  /** The developer tools dialog, shown over this one while open. */
  renderTools?: (onClose: () => void) => ReactNode;
}

const ARCHES = [
  { value: "armhf", label: "32-bit (every Pi)" },
  { value: "arm64", label: "64-bit (Pi 3/4/5)" },
];
const EXPO_MODES = [
  { value: "cloud", label: "Expo cloud (recommended)" },
  { value: "local", label: "On this PC (JDK 17 + Android SDK)" },
];

/** An unknown stored value shows the first option and goes back unchanged unless another is picked. */
const shownChoice = (options: { value: string }[], value: string) =>
  options.some((o) => o.value === value) ? value : options[0].value;

/** Edits a copy of every user setting; nothing is kept until Save. */
export function SettingsDialog({ settings, onSave, onClose, onPiCheck, onAndroidGuide, renderTools }: SettingsDialogProps) {
  const [copy, setCopy] = useState<Settings>(() => ({ ...settings }));
  const [cache, setCache] = useState<PiCacheInfo | null>(null);
  const [clearing, setClearing] = useState(false);
  const [toolsOpen, setToolsOpen] = useState(false);
  const shown = useRef(true);
  const tokenHint = useId();

  const edit = <K extends keyof Settings>(key: K, value: Settings[K]) => setCopy((c) => ({ ...c, [key]: value }));

  useEffect(() => {
    shown.current = true;
    api.piCacheInfo().then(
      (info) => {
        if (shown.current) setCache(info);
      },
      // The line keeps "Checking..." and offers no button.
      () => {},
    );
    return () => {
      shown.current = false;
    };
  }, []);

  const browse = async () => {
    const picked = await pickFolder(copy.libraryRoot, "Choose the build library folder");
    if (picked !== null) edit("libraryRoot", picked);
  };

  const clearCache = async () => {
    setClearing(true);
    try {
      await api.piCacheClear();
      if (shown.current) setCache({ present: false, bytes: 0, unreachable: false });
    } catch {
      // Silent: the line keeps its text and the button can be pressed again.
    }
    if (shown.current) setClearing(false);
  };

  return (
    <>
      <ModalFrame
        title="Settings"
        onBackdrop={onClose}
        covered={toolsOpen}
        headerEnd={
          <button type="button" className="btn btn-sm" onClick={onClose}>
            Close
          </button>
        }
      >
        <div style={{ display: "grid", gap: 6 }}>
          <span className="label">Build library folder</span>
          <div style={{ display: "flex", gap: 8 }}>
            <input className="field" value={copy.libraryRoot} onChange={(e) => edit("libraryRoot", e.target.value)} />
            <button type="button" className="btn" onClick={() => void browse()}>
              Browse
            </button>
          </div>
          <div className="dim">
            Every project, build, zip, installer and log lives here. Changing it does not move existing projects.
          </div>
        </div>

        <CheckOption
          checked={copy.reuseCache}
          onChange={(v) => edit("reuseCache", v)}
          text="Reuse the Rust build cache per project"
          hint="Much faster rebuilds. Turn off for a completely clean build every time."
        />
        <CheckOption
          checked={copy.keepWork}
          onChange={(v) => edit("keepWork", v)}
          text="Keep the unpacked source folder after each build"
          hint="Off by default: it is large (node_modules). Only needed for debugging a failed build."
        />

        <div style={{ display: "grid", gap: 8 }}>
          <span className="label">Raspberry Pi images (WSL + Docker)</span>
          <div className="dim">
            A dropped zip that contains image/build.sh (for example Corvane) is built into a flashable .img.xz inside Ubuntu on
            WSL. It needs WSL with Ubuntu and Docker Desktop (WSL integration on). The first build takes 1 to 3 hours.
          </div>
          <div style={{ display: "grid", gridTemplateColumns: "110px 190px 1fr", gap: 8 }}>
            <label style={{ display: "grid", gap: 4 }}>
              <span className="dim">Wi-Fi country</span>
              {/* No maxLength: the field would cut a paste before it is cleaned. */}
              <input
                className="field"
                value={copy.piCountry}
                onChange={(e) => edit("piCountry", countryText(copy.piCountry, e.target.value))}
              />
            </label>
            <ChoiceField
              caption="Image type"
              value={shownChoice(ARCHES, copy.piArch)}
              choices={ARCHES}
              onChange={(v) => edit("piArch", v)}
            />
            <label style={{ display: "grid", gap: 4 }}>
              <span className="dim">Linux (WSL) name</span>
              <input className="field" value={copy.wslDistro} onChange={(e) => edit("wslDistro", e.target.value)} />
            </label>
          </div>
          <div>
            <button type="button" className="btn btn-sm" onClick={onPiCheck}>
              Check this PC / install what is missing
            </button>
          </div>
          <div className="dim">
            {piCacheText(cache)}{" "}
            {cache?.present && (
              <button type="button" className="btn btn-sm" disabled={clearing} onClick={() => void clearCache()}>
                {clearing ? "Clearing..." : "Clear cache"}
              </button>
            )}
          </div>
        </div>

        <div style={{ display: "grid", gap: 8 }}>
          <span className="label">Tools and updates</span>
          <div className="dim">
            Checks the programs Pelk Builder relies on (Node.js, npm, Rust, and the Linux packages used for Raspberry Pi
            images) and updates whatever is out of date.
          </div>
          <div>
            <button type="button" className="btn" onClick={() => setToolsOpen(true)}>
              Check for updates
            </button>
          </div>
        </div>

        <div style={{ display: "grid", gap: 8 }}>
          <span className="label">Android apps (Expo / React Native)</span>
          <div className="dim">
            A project that uses Expo builds to an .apk. Cloud builds on Expo's servers (free Expo account, nothing to
            install). On this PC needs JDK 17 and the Android SDK.
          </div>
          <div className="field-pair">
            <ChoiceField
              caption="How to build"
              value={shownChoice(EXPO_MODES, copy.expoMode)}
              choices={EXPO_MODES}
              onChange={(v) => edit("expoMode", v)}
            />
            <label className="captioned">
              <span className="dim">Expo access token (cloud only, optional)</span>
              <input
                className="field"
                type="password"
                autoComplete="off"
                aria-describedby={tokenHint}
                value={copy.expoToken}
                onChange={(e) => edit("expoToken", e.target.value.trim())}
              />
            </label>
            {/* The whole way to the token page, as the Expo login error names it: too long for a placeholder. */}
            <div id={tokenHint} className="dim" style={{ gridColumn: 2 }}>
              From expo.dev &gt; Account settings &gt; Access tokens
            </div>
          </div>
          <div className="dim">
            Without a token, the cloud build uses the Expo login already on this PC (run <code>npx eas-cli login</code> once).
            The token is kept in this app's settings file on this PC.
          </div>
          <div>
            <button type="button" className="btn btn-sm" data-tip="Opens the step-by-step guide in Notepad" onClick={onAndroidGuide}>
              First-time set-up guide (.txt)
            </button>
          </div>
        </div>

        <DialogButtons>
          <button type="button" className="btn" onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="btn btn-primary" onClick={() => onSave(copy)}>
            Save
          </button>
        </DialogButtons>
      </ModalFrame>
      {toolsOpen && renderTools?.(() => setToolsOpen(false))}
    </>
  );
}
