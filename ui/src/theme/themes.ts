import { readStored, writeStored } from "../storage/safeStorage";

export const THEMES = ["dark", "light", "neon"] as const;
export type Theme = (typeof THEMES)[number];

const THEME_KEY = "pelk-builder-theme";

export function isTheme(value: unknown): value is Theme {
  return (THEMES as readonly unknown[]).includes(value);
}

/** The stored theme, or "dark" when none (or an unknown one) is stored. */
export function readTheme(): Theme {
  const stored = readStored(THEME_KEY);
  return isTheme(stored) ? stored : "dark";
}

/** Puts the theme in force on the document and remembers it. */
export function applyTheme(theme: Theme): void {
  document.documentElement.setAttribute("data-theme", theme);
  writeStored(THEME_KEY, theme);
}
