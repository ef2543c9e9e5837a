import { useEffect, useId, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { createPortal } from "react-dom";
import { placeChoiceList, type ListPlace } from "./placeChoiceList";

export interface Choice {
  value: string;
  label: string;
}

export interface ChoiceFieldProps {
  caption: string;
  /** The value shown; one of the choices. */
  value: string;
  choices: Choice[];
  onChange(value: string): void;
  disabled?: boolean;
}

const OPENING_KEYS = new Set([" ", "Enter", "F4"]);

/**
 * A list to choose from, under a dimmed caption: a select (class `field`) whose open
 * list the page draws itself, in the theme's colours. Some engines draw a select's
 * native list in the system's colours whatever the page says. Closed, the select
 * keeps its own keys for stepping through the choices.
 */
export function ChoiceField({ caption, value, choices, onChange, disabled = false }: ChoiceFieldProps) {
  const selectRef = useRef<HTMLSelectElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  // The highlighted choice while the list is open; null while it is closed.
  const [active, setActive] = useState<number | null>(null);
  const [place, setPlace] = useState<ListPlace | null>(null);
  const listId = useId();
  const open = active !== null;
  const current = Math.max(
    0,
    choices.findIndex((c) => c.value === value),
  );

  const close = () => {
    setActive(null);
    setPlace(null);
  };
  const pick = (index: number) => {
    close();
    if (choices[index].value !== value) onChange(choices[index].value);
  };

  // Placed before it is painted, next to the field wherever the field has scrolled to.
  useLayoutEffect(() => {
    if (!open) return;
    const field = selectRef.current!.getBoundingClientRect();
    setPlace(placeChoiceList(field, listRef.current!.offsetHeight, window.innerHeight));
  }, [open]);

  useEffect(() => {
    if (!open) return;
    const inside = (target: EventTarget | null) =>
      target === selectRef.current || (target instanceof Node && !!listRef.current?.contains(target));
    const onPress = (e: MouseEvent) => {
      if (!inside(e.target)) close();
    };
    // The list stays by the field: any scroll behind it closes it.
    const onScroll = (e: Event) => {
      if (!inside(e.target)) close();
    };
    window.addEventListener("mousedown", onPress, true);
    window.addEventListener("scroll", onScroll, true);
    window.addEventListener("blur", close);
    window.addEventListener("resize", close);
    return () => {
      window.removeEventListener("mousedown", onPress, true);
      window.removeEventListener("scroll", onScroll, true);
      window.removeEventListener("blur", close);
      window.removeEventListener("resize", close);
    };
  }, [open]);

  const onKeyDown = (e: KeyboardEvent<HTMLSelectElement>) => {
    if (disabled) return;
    if (active === null) {
      if (OPENING_KEYS.has(e.key) || (e.altKey && (e.key === "ArrowDown" || e.key === "ArrowUp"))) {
        e.preventDefault();
        setActive(current);
      }
      return;
    }
    if (e.key === "Tab") {
      close();
      return;
    }
    // While open, every other key belongs to the list, and Escape goes no further than it.
    e.preventDefault();
    const last = choices.length - 1;
    switch (e.key) {
      case "ArrowDown":
        setActive(Math.min(last, active + 1));
        break;
      case "ArrowUp":
        setActive(Math.max(0, active - 1));
        break;
      case "Home":
        setActive(0);
        break;
      case "End":
        setActive(last);
        break;
      case "Enter":
      case " ":
        pick(active);
        break;
      case "Escape":
        e.stopPropagation();
        close();
        break;
    }
  };

  return (
    <label className="captioned">
      <span className="dim">{caption}</span>
      <select
        ref={selectRef}
        className="field"
        value={value}
        disabled={disabled}
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        aria-activedescendant={open ? `${listId}-${active}` : undefined}
        onChange={(e) => onChange(e.target.value)}
        onMouseDown={(e) => {
          if (e.button !== 0 || disabled) return;
          // The page's list opens instead of the engine's.
          e.preventDefault();
          e.currentTarget.focus();
          if (open) close();
          else setActive(current);
        }}
        onKeyDown={onKeyDown}
      >
        {choices.map((c) => (
          <option key={c.value} value={c.value}>
            {c.label}
          </option>
        ))}
      </select>
      {open &&
        createPortal(
          <div
            ref={listRef}
            id={listId}
            className="choice-list"
            role="listbox"
            style={place ? { left: place.left, top: place.top, width: place.width } : { visibility: "hidden" }}
          >
            {choices.map((c, i) => (
              <div
                key={c.value}
                id={`${listId}-${i}`}
                className="choice-item"
                role="option"
                aria-selected={i === active}
                // The field keeps the focus.
                onMouseDown={(e) => e.preventDefault()}
                onMouseEnter={() => setActive(i)}
                onClick={() => pick(i)}
              >
                {c.label}
              </div>
            ))}
          </div>,
          document.body,
        )}
    </label>
  );
}
