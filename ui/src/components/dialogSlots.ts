import type { ReactNode } from "react";
import type { PiEnvStatus } from "../types";

// The dialogs of the Raspberry Pi set-up, the developer tools and the Android
// options come from their own modules; the main view decides when they show
// and what their answers do, and renders them through these slots.

export interface PiSetupSlot {
  env: PiEnvStatus;
  /** The request comes from a drop that "Build now" sends again. */
  fromDrop: boolean;
  onBuildNow(): void;
  onClose(): void;
}

export interface AndroidOptionsSlot {
  project: string;
  hasToken: boolean;
  onClose(): void;
  onSaved(): void;
  onError(message: string): void;
}

export interface MainViewDialogs {
  piSetup?: (props: PiSetupSlot) => ReactNode;
  androidOptions?: (props: AndroidOptionsSlot) => ReactNode;
  /** The tools dialog, opened over the Settings dialog. */
  tools?: (onClose: () => void) => ReactNode;
  /** Opens the Android first-time set-up guide. */
  openAndroidGuide?: () => void;
}
