import { useState } from "react";
import { inShell } from "../bridge/shellBridge";
import { useEventSubscription } from "../state/useEventSubscription";
import { dropTargetAt } from "../actions/dropTarget";

interface DragDropEvent {
  type: "enter" | "over" | "drop" | "leave";
  paths?: string[];
  position?: { x: number; y: number };
}

/**
 * Follows files dragged over the window (inside the shell only): the drop target
 * under the pointer, and the drop itself handed on with its paths and target.
 */
export function useDragDrop(onDrop: (paths: string[], target: string | null) => void): string | null {
  const [target, setTarget] = useState<string | null>(null);
  const targetAt = (ev: DragDropEvent) => (ev.position ? dropTargetAt(ev.position, window.devicePixelRatio) : null);

  useEventSubscription<DragDropEvent>(
    "window:drag-drop",
    (ev) => {
      switch (ev.type) {
        case "enter":
        case "over":
          setTarget(targetAt(ev));
          break;
        case "leave":
          setTarget(null);
          break;
        case "drop":
          setTarget(null);
          onDrop(ev.paths ?? [], targetAt(ev));
          break;
      }
    },
    inShell(),
  );
  return target;
}
