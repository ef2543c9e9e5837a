import { useEffect, useRef, useState } from "react";
import type { PiEnvStatus, PiInstallResult } from "../../types";
import { api } from "../../bridge/api";
import { errorText } from "../../bridge/errorText";
import type { PiSetupSlot } from "../dialogSlots";
import { DialogButtons, ModalFrame } from "./ModalFrame";
import { closeOnEscape } from "./closeOnEscape";
import { CheckLine } from "./CheckLine";
import { LogBox } from "./LogBox";
import { useLiveLog } from "./useLiveLog";

export type PiSetupDialogProps = PiSetupSlot;

type Phase = "ask" | "installing" | "done";

/** The colour of the set-up's closing message. */
export function resultColour(result: Pick<PiInstallResult, "ok" | "restartNeeded">): string {
  if (result.ok) return "var(--green)";
  return result.restartNeeded ? "var(--amber)" : "var(--red)";
}

/** Says what this PC lacks for Raspberry Pi images and runs the one-click set-up. */
export function PiSetupDialog({ env: openedWith, fromDrop, onBuildNow, onClose }: PiSetupDialogProps) {
  // The status shown is the one the dialog was opened with, until a check asks again.
  const [env, setEnv] = useState<PiEnvStatus>(openedWith);
  const [checking, setChecking] = useState(false);
  const [checkError, setCheckError] = useState("");
  const [phase, setPhase] = useState<Phase>("ask");
  const [result, setResult] = useState<PiInstallResult | null>(null);
  const [lines, clearLines] = useLiveLog("pi-setup-log", 400);
  const shown = useRef(true);
  useEffect(
    () => () => {
      shown.current = false;
    },
    [],
  );

  // The set-up cannot be cancelled, so nothing closes the dialog while it runs.
  const close = phase === "installing" ? undefined : onClose;
  closeOnEscape(close);

  const install = async () => {
    setPhase("installing");
    clearLines();
    let answer: PiInstallResult;
    try {
      answer = await api.piInstall();
    } catch (failure) {
      answer = { ok: false, restartNeeded: false, message: errorText(failure), env };
    }
    if (!shown.current) return;
    setResult(answer);
    setPhase("done");
  };

  // Only asked when Linux did not answer or was busy: the status it answers replaces the one shown.
  const checkAgain = async () => {
    setChecking(true);
    setCheckError("");
    try {
      const answer = await api.piCheck();
      if (shown.current) setEnv(answer);
    } catch (failure) {
      if (shown.current) setCheckError(errorText(failure));
    }
    if (shown.current) setChecking(false);
  };

  const primary = (buildNow: boolean) =>
    buildNow ? (
      <button type="button" className="btn btn-primary" autoFocus onClick={onBuildNow}>
        Build now
      </button>
    ) : (
      <button type="button" className="btn btn-primary" autoFocus onClick={onClose}>
        Close
      </button>
    );

  // Nothing is known of this PC: only another check is offered, never an install.
  const checkAgainButtons = (
    <>
      {checkError !== "" && <div style={{ color: "var(--red)" }}>{checkError}</div>}
      <DialogButtons>
        <button type="button" className="btn" onClick={onClose}>
          Not now
        </button>
        <button type="button" className="btn btn-primary" autoFocus disabled={checking} onClick={() => void checkAgain()}>
          {checking ? "Checking..." : "Check again"}
        </button>
      </DialogButtons>
    </>
  );
  const lead = fromDrop ? "This zip builds a Raspberry Pi image, but " : "";

  return (
    <ModalFrame z={85} width={640} title="Raspberry Pi image: set up this PC" onBackdrop={close}>
      {phase === "ask" && env.unreachable && (
        <>
          <div>
            {lead}Linux ({env.distroName}) on WSL did not answer, so Pelk Builder could not check this PC.
          </div>
          <div className="dim">
            Restarting it usually helps: run <code>wsl --shutdown</code> in a Command Prompt, or restart the PC. Then check
            again.
          </div>
          {checkAgainButtons}
        </>
      )}
      {/* Its own task holds Linux: nothing to restart, only to wait for. */}
      {phase === "ask" && env.busy && !env.unreachable && (
        <>
          <div>
            {lead}Pelk Builder is still busy with another task in Linux ({env.distroName}), so it could not check this PC yet.
          </div>
          <div className="dim">Check again once it has ended.</div>
          {checkAgainButtons}
        </>
      )}
      {phase === "ask" && !env.ready && !env.unreachable && !env.busy && (
        <>
          <div>
            {fromDrop ? "This zip builds a Raspberry Pi image, but" : "To build Raspberry Pi images,"} this PC is missing some
            things:
          </div>
          <div className="outcard" style={{ display: "grid", gap: 6 }}>
            {env.missing.map((sentence, i) => (
              <CheckLine key={i} ok={false} label={sentence} />
            ))}
          </div>
          <div className="dim">
            Pelk Builder can install them for you. Windows will ask for administrator approval once (click Yes), and it needs
            an internet connection. It takes about 10 to 20 minutes, and Windows may ask you to restart the PC once.
          </div>
          <DialogButtons>
            <button type="button" className="btn" onClick={onClose}>
              Not now
            </button>
            <button type="button" className="btn btn-primary" autoFocus onClick={() => void install()}>
              Install automatically
            </button>
          </DialogButtons>
        </>
      )}
      {phase === "ask" && env.ready && (
        <>
          <div className="outcard" style={{ display: "grid", gap: 6 }}>
            <CheckLine ok label={`Linux (${env.distroName}) on WSL`} />
            <CheckLine ok label="git, go and unzip" />
            <CheckLine ok label="Docker is running" />
          </div>
          <div>This PC is ready to build Raspberry Pi images.</div>
          <DialogButtons>{primary(fromDrop)}</DialogButtons>
        </>
      )}
      {phase !== "ask" && (
        <>
          <div>
            {phase === "installing" ? "Installing... please keep this window open." : result?.ok ? "All set." : "Setup did not finish."}
          </div>
          <LogBox lines={lines} height={220} running={phase === "installing"} />
        </>
      )}
      {phase === "done" && result !== null && (
        <>
          {/* A failed apt run ends its message with apt's last lines, one per line, broken where one is too long. */}
          <div style={{ color: resultColour(result), whiteSpace: "pre-wrap", overflowWrap: "anywhere" }}>{result.message}</div>
          <DialogButtons>
            {!result.ok && !result.restartNeeded && (
              <button type="button" className="btn" onClick={() => void install()}>
                Try again
              </button>
            )}
            {primary(result.ok && fromDrop)}
          </DialogButtons>
        </>
      )}
    </ModalFrame>
  );
}
