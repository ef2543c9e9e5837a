import { render, screen } from "@testing-library/react";
import { MainView } from "../components/MainView";
import type { MainViewDialogs } from "../components/dialogSlots";
import { toastStore } from "../toasts/showToast";
import { pageShell, settle } from "./pageShell";

type Handler = (args: Record<string, unknown>) => unknown;

/** The main view on a fake shell (projects A, B and C; A selected), after start-up. */
export async function renderMain(handlers: Record<string, Handler> = {}, dialogs?: MainViewDialogs) {
  const shell = pageShell(handlers);
  const view = render(<MainView dialogs={dialogs} />);
  await settle();
  return { shell, view };
}

export const toasts = () => toastStore.list().map((t) => [t.kind, t.msg]);

export const throwing = (text: string) => () => {
  throw text;
};

/** The row of a project in the Projects panel. */
export const projectRow = (name: string) => screen.getByText(name, { selector: ".proj .name" }).closest(".proj") as HTMLElement;

/** The row of a build in the Builds panel. */
export const buildRow = (id: string) => document.querySelector(`[data-drop="build:${id}"]`) as HTMLElement;

export const menuLabels = () =>
  [...document.querySelectorAll(".ctx > *")].map((el) =>
    el.className === "ctx-sep" ? "---" : (el as HTMLButtonElement).disabled ? `(${el.textContent})` : el.textContent,
  );

export { settle };

/** The element whose tooltip reads tip, within scope; it fails the test when there is none. */
export function byTip(tip: string, scope: ParentNode = document): HTMLElement {
  const found = [...scope.querySelectorAll<HTMLElement>("[data-tip]")].find((el) => el.dataset.tip === tip);
  if (!found) throw new Error(`no element with the tooltip ${JSON.stringify(tip)}`);
  return found;
}
