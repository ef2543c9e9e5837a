import { THEMES, type Theme } from "../theme/themes";

export function ThemeSwitch({ theme, onPick }: { theme: Theme; onPick(theme: Theme): void }) {
  return (
    <div className="theme-switch" data-tip="Colour theme">
      {THEMES.map((t) => (
        <button key={t} type="button" data-on={t === theme ? "true" : "false"} onClick={() => onPick(t)}>
          {t}
        </button>
      ))}
    </div>
  );
}
