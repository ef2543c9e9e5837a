import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render } from "@testing-library/react";
import { useRef } from "react";
import { useStickToEnd } from "./useStickToEnd";

// The engine's side: sizes it measures and a scroll position it keeps within them.
class Layout {
  contentHeight = 0;
  readonly clientHeight = 200;
  private top = 0;
  get scrollHeight() {
    return Math.max(this.contentHeight, this.clientHeight);
  }
  get scrollTop() {
    return this.top;
  }
  set scrollTop(value: number) {
    this.top = Math.max(0, Math.min(value, this.scrollHeight - this.clientHeight));
  }
  attach(el: HTMLElement) {
    for (const key of ["scrollHeight", "clientHeight", "scrollTop"] as const)
      Object.defineProperty(el, key, {
        configurable: true,
        get: () => this[key],
        set: (v: number) => {
          if (key === "scrollTop") this.scrollTop = v;
        },
      });
  }
}

const observers: ResizeObserverCallback[] = [];
class FakeResizeObserver {
  constructor(callback: ResizeObserverCallback) {
    observers.push(callback);
  }
  observe() {}
  disconnect() {}
}
// Content measured anew, as the engine reports it after a layout.
const measured = () => act(() => observers.forEach((cb) => cb([], {} as ResizeObserver)));

let layout: Layout;

function Scroller({ text, shown = true }: { text: string; shown?: boolean }) {
  const scroller = useRef<HTMLDivElement>(null);
  const content = useRef<HTMLDivElement>(null);
  useStickToEnd(scroller, content, shown, [text, shown]);
  if (!shown) return null;
  return (
    <div
      data-testid="scroller"
      ref={(el) => {
        if (el && !Object.hasOwn(el, "scrollTop")) layout.attach(el);
        (scroller as { current: HTMLDivElement | null }).current = el;
      }}
    >
      <div ref={content}>{text}</div>
    </div>
  );
}

describe("useStickToEnd", () => {
  beforeEach(() => {
    observers.length = 0;
    vi.stubGlobal("ResizeObserver", FakeResizeObserver);
    layout = new Layout();
    layout.contentHeight = 1000;
  });
  afterEach(() => vi.unstubAllGlobals());

  const view = (text = "log") => {
    const page = render(<Scroller text={text} />);
    const el = page.getByTestId("scroller");
    const userScrollsTo = (top: number) => {
      layout.scrollTop = top;
      fireEvent.scroll(el);
    };
    return { page, el, userScrollsTo };
  };

  it("opens at the end and follows it while parts are measured taller or shorter", () => {
    const { el } = view();
    expect(el.scrollTop).toBe(800);
    layout.contentHeight = 1700; // wrapped lines measured once in view
    measured();
    expect(el.scrollTop).toBe(1500);
    layout.contentHeight = 1650;
    measured();
    expect(el.scrollTop).toBe(1450);
  });

  it("follows a growth that shows first as a scroll event", () => {
    const { el } = view();
    layout.contentHeight = 1300;
    fireEvent.scroll(el);
    expect(el.scrollTop).toBe(1100);
  });

  it("lets go when the user scrolls up, and holds the end again once the user scrolls back to it", () => {
    const { el, userScrollsTo } = view();
    userScrollsTo(300);
    layout.contentHeight = 1500;
    measured();
    expect(el.scrollTop).toBe(300);
    userScrollsTo(1300);
    layout.contentHeight = 1600;
    measured();
    expect(el.scrollTop).toBe(1400);
  });

  it("goes to the end of new text even when the user had scrolled up", () => {
    const { page, el, userScrollsTo } = view("a");
    userScrollsTo(100);
    layout.contentHeight = 1200;
    page.rerender(<Scroller text="a b" />);
    expect(el.scrollTop).toBe(1000);
    layout.contentHeight = 1400;
    measured();
    expect(el.scrollTop).toBe(1200);
  });

  it("goes to the end when shown again", () => {
    const { page, userScrollsTo } = view();
    userScrollsTo(0);
    page.rerender(<Scroller text="log" shown={false} />);
    page.rerender(<Scroller text="log" shown />);
    expect(page.getByTestId("scroller").scrollTop).toBe(800);
  });
});
