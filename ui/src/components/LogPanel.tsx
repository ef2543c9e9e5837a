export interface LogPanelProps {
  liveId: string | null;
  text: string;
}

export function LogPanel({ liveId, text }: LogPanelProps) {
  return (
    <section className="panel">
      <div className="panel-h">
        <span className="label">Log</span>
        {liveId !== null && <span className="mid">live · {liveId}</span>}
      </div>
      <div className="panel-b" style={{ padding: 0 }}>
        <pre className="log">{text || "Build output appears here. Use View log on any build to read its saved log."}</pre>
      </div>
    </section>
  );
}
