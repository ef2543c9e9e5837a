/**
 * The drop target under a position given in physical pixels of the web view:
 * the `data-drop` value of the topmost element there or its nearest ancestor
 * that carries one; null elsewhere.
 */
export function dropTargetAt(position: { x: number; y: number }, ratio: number, doc: Document = document): string | null {
  const scale = ratio > 0 ? ratio : 1;
  const el = doc.elementFromPoint(position.x / scale, position.y / scale);
  return el?.closest("[data-drop]")?.getAttribute("data-drop") ?? null;
}
