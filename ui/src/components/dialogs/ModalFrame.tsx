import type { ReactNode } from "react";

export interface ModalFrameProps {
  /** Stacking level of the backdrop. */
  z?: number;
  width?: number;
  title: ReactNode;
  /** More of the header, after the title (a Close button). */
  headerEnd?: ReactNode;
  /** A press on the backdrop; none leaves the dialog open. */
  onBackdrop?: () => void;
  /**
   * Another dialog lies over this one. Its body then shows no scroll bar: without
   * compositing, WebKit paints a scroll bar over dialogs stacked above it.
   */
  covered?: boolean;
  children: ReactNode;
}

/** A dialog panel over a full-window backdrop; presses inside the panel stay in it. */
export function ModalFrame({ z, width, title, headerEnd, onBackdrop, covered = false, children }: ModalFrameProps) {
  return (
    <div
      className="scrim"
      style={z === undefined ? undefined : { zIndex: z }}
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onBackdrop?.();
      }}
    >
      <div
        className="panel modal"
        role="dialog"
        aria-modal="true"
        style={width === undefined ? undefined : { width }}
        onMouseDown={(e) => e.stopPropagation()}
      >
        <div className="panel-h">
          <span className="label">{title}</span>
          {headerEnd}
        </div>
        <div className="panel-b" style={{ display: "grid", gap: 14, ...(covered ? { overflow: "hidden" } : {}) }}>
          {children}
        </div>
      </div>
    </div>
  );
}

/** The right-aligned row of buttons that ends a dialog. */
export function DialogButtons({ children }: { children: ReactNode }) {
  return <div style={{ display: "flex", justifyContent: "flex-end", gap: 8 }}>{children}</div>;
}
