import { useCallback, useRef, useState, type MutableRefObject } from "react";

type Update<T> = T | ((prev: T) => T);

/**
 * State whose current value is also readable through a ref at once, so event
 * handlers and answers that arrive between renders see what is true now.
 */
export function useRefState<T>(initial: T): [T, (next: Update<T>) => void, MutableRefObject<T>] {
  const [value, setValue] = useState(initial);
  const ref = useRef(initial);
  const set = useCallback((next: Update<T>) => {
    ref.current = typeof next === "function" ? (next as (prev: T) => T)(ref.current) : next;
    setValue(ref.current);
  }, []);
  return [value, set, ref];
}
