import { describe, expect, it } from "vitest";
import { render, screen } from "@testing-library/react";
import { ProgressBar } from "./ProgressBar";

describe("ProgressBar", () => {
  it.each([
    [-5, "0%", "0", "0%"],
    [0, "0%", "0", "0%"],
    [33.6, "33.6%", "34", "34%"],
    [99.5, "99.5%", "100", "100%"],
    [130, "100%", "100", "100%"],
    [Number.NaN, "0%", "0", "0%"],
  ])("shows %s as a fill of %s, value %s and the text %s", (pct, width, now, text) => {
    const { container } = render(<ProgressBar pct={pct} />);
    const bar = screen.getByRole("progressbar");
    expect(bar.className).toBe("pbar running");
    expect(bar.getAttribute("aria-valuenow")).toBe(now);
    expect(bar.getAttribute("aria-valuemin")).toBe("0");
    expect(bar.getAttribute("aria-valuemax")).toBe("100");
    expect((container.querySelector(".pbar-fill") as HTMLElement).style.width).toBe(width);
    expect(container.querySelector(".pbar-pct")?.textContent).toBe(text);
    expect([...container.querySelectorAll<HTMLElement>(".pbar-tick")].map((t) => t.style.left)).toEqual(["25%", "50%", "75%"]);
  });

  it.each(["success", "failed", "cancelled"] as const)("carries the status %s", (status) => {
    render(<ProgressBar pct={100} status={status} />);
    expect(screen.getByRole("progressbar").className).toBe(`pbar ${status}`);
  });

  it("has no ticks and no text when slim", () => {
    const { container } = render(<ProgressBar pct={40} slim />);
    expect(screen.getByRole("progressbar").className).toBe("pbar running slim");
    expect(container.querySelectorAll(".pbar-tick")).toHaveLength(0);
    expect(container.querySelector(".pbar-pct")).toBeNull();
    expect((container.querySelector(".pbar-fill") as HTMLElement).style.width).toBe("40%");
  });
});
