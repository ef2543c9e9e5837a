const GAP = 2;
const MARGIN = 4;

export interface ListPlace {
  left: number;
  top: number;
  width: number;
}

/**
 * Where the open list of a choice field goes: under the field, as wide as it, 2 px
 * below it; above the field when it does not fit below but does above; otherwise on
 * the side with more room, kept 4 px inside the window.
 */
export function placeChoiceList(
  field: { left: number; top: number; bottom: number; width: number },
  listHeight: number,
  windowHeight: number,
): ListPlace {
  const below = field.bottom + GAP;
  const above = field.top - GAP - listHeight;
  const roomBelow = windowHeight - MARGIN - below;
  const roomAbove = field.top - GAP - MARGIN;
  let top = below;
  if (listHeight > roomBelow && (above >= MARGIN || roomAbove > roomBelow)) top = Math.max(MARGIN, above);
  return { left: field.left, top, width: field.width };
}
