import { describe, expect, it } from "vitest";
import { formatDate, formatDuration, formatElapsed, formatSize } from ".";

// The test set-up pins the time zone to UTC.
const utc = (iso: string) => Date.parse(iso) / 1000;

describe("formatDate", () => {
  it.each([
    [0, ""],
    [null, ""],
    [undefined, ""],
    [utc("2025-03-05T14:07:00Z"), "05 Mar 2025, 14:07"],
    [utc("2024-12-31T23:59:59Z"), "31 Dec 2024, 23:59"],
    [utc("2025-01-01T00:00:00Z"), "01 Jan 2025, 00:00"],
  ])("%s gives %j", (ts, text) => {
    expect(formatDate(ts)).toBe(text);
  });
});

describe("formatSize", () => {
  it.each([
    [0, "0 B"],
    [512, "512 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [1024 * 1024 - 1, "1024.0 KB"],
    [1024 * 1024, "1.0 MB"],
    [5.25 * 1024 * 1024, "5.3 MB"],
    [1024 ** 3, "1.00 GB"],
    [2_469_606_195, "2.30 GB"],
    [5 * 1024 **4, "5120.00 GB"],
  ])("%s bytes gives %j", (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });
});

describe("formatDuration", () => {
  it.each([
    [null, ""],
    [undefined, ""],
    [0, "0s"],
    [45, "45s"],
    [59, "59s"],
    [60, "1m 00s"],
    [412, "6m 52s"],
    [3725, "62m 05s"],
  ])("%s s gives %j", (secs, text) => {
    expect(formatDuration(secs)).toBe(text);
  });
});

describe("formatElapsed", () => {
  it.each([
    [0, "0:00"],
    [-5000, "0:00"],
    [999, "0:00"],
    [7000, "0:07"],
    [61_500, "1:01"],
    [4_500_000, "75:00"],
  ])("%s ms gives %j", (ms, text) => {
    expect(formatElapsed(ms)).toBe(text);
  });
});
