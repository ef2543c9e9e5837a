/** One line of a context menu: an action, or a separator line. */
export interface MenuItem {
  label: string;
  onClick?: () => void;
  disabled?: boolean;
  sep?: boolean;
}

export const SEPARATOR: MenuItem = { label: "", sep: true };
