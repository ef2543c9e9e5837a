/**
 * Takes the tooltip (title) off every element of the page until the returned function
 * puts them back. The web view draws a tooltip in a window of its own, over the page,
 * where the pointer rests: while a menu is open it would cover the menu.
 * A title the page set in the meantime is kept; an element gone since is skipped.
 */
export function hideTooltips(root: ParentNode = document): () => void {
  const taken: [Element, string][] = [];
  for (const el of root.querySelectorAll("[title]")) {
    taken.push([el, el.getAttribute("title")!]);
    el.removeAttribute("title");
  }
  return () => {
    for (const [el, title] of taken) if (el.isConnected && !el.hasAttribute("title")) el.setAttribute("title", title);
  };
}
