export type BarStatus = "running" | "success" | "failed" | "cancelled";

export interface ProgressBarProps {
  pct: number;
  status?: BarStatus;
  slim?: boolean;
}

const TICKS = [25, 50, 75];

/** A build's progress; values outside 0..100 are clamped so the fill never leaves its track. */
export function ProgressBar({ pct, status = "running", slim = false }: ProgressBarProps) {
  const value = Number.isFinite(pct) ? Math.min(100, Math.max(0, pct)) : 0;
  const rounded = Math.round(value);
  return (
    <div
      className={`pbar ${status}${slim ? " slim" : ""}`}
      role="progressbar"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={rounded}
    >
      <div className="pbar-track">
        <div className="pbar-fill" style={{ width: `${value}%` }} />
        {!slim && TICKS.map((t) => <div key={t} className="pbar-tick" style={{ left: `${t}%` }} />)}
      </div>
      {!slim && <div className="pbar-pct">{rounded}%</div>}
    </div>
  );
}
