import type { Settings } from "../types";
import type { Theme } from "../theme/themes";
import { APP_VERSION } from "../version";
import { ThemeSwitch } from "./ThemeSwitch";

export interface TopBarProps {
  theme: Theme;
  onTheme(theme: Theme): void;
  settings: Settings | null;
  onLibrary(): void;
  latestVersion: string | null;
  onUpdate(): void;
  onSettings(): void;
}

export function TopBar({ theme, onTheme, settings, onLibrary, latestVersion, onUpdate, onSettings }: TopBarProps) {
  return (
    <header className="topbar">
      <div className="logo-tile">PELK</div>
      <div className="brand">
        PELK BUILDER
        <small>
          BUILD LIBRARY<span className="brand-ver">BUILD {APP_VERSION}</span>
        </small>
      </div>
      <div style={{ flex: 1 }} />
      <ThemeSwitch theme={theme} onPick={onTheme} />
      {settings && (
        <button type="button" className="chip library-chip" data-tip="Open the build library folder" onClick={onLibrary}>
          {settings.libraryRoot}
        </button>
      )}
      {latestVersion !== null && (
        <button
          type="button"
          className="btn btn-primary"
          style={{ animation: "pulse 1.4s ease-in-out infinite" }}
          onClick={onUpdate}
        >
          ⬇ Update available
        </button>
      )}
      <button type="button" className="btn" onClick={onSettings}>
        Settings
      </button>
    </header>
  );
}
