import type { FileEntry } from "../../types";

/** The file groups of a build row, in display order, keyed by a file's first folder. */
export const FILE_GROUPS = [
  { key: "output", title: "Output (installer / exe)" },
  { key: "docs", title: "Docs (md / html)" },
  { key: "source", title: "Source zip" },
  { key: "files", title: "Other files" },
  { key: "", title: "Log" },
] as const;

export type FileGroupKey = (typeof FILE_GROUPS)[number]["key"];

const FOLDER_KEYS: readonly string[] = ["output", "docs", "source", "files"];

/** The group of a file: its first folder when that is a named group, else the Log group (""). */
export function fileGroupKey(rel: string): FileGroupKey {
  const slash = rel.indexOf("/");
  if (slash < 0) return "";
  const first = rel.slice(0, slash);
  return FOLDER_KEYS.includes(first) ? (first as FileGroupKey) : "";
}

/** What a file line shows: the path inside its group's folder, or the whole path in the Log group. */
export function shownName(rel: string): string {
  return fileGroupKey(rel) === "" ? rel : rel.slice(rel.indexOf("/") + 1);
}

export interface FileGroup {
  key: FileGroupKey;
  title: string;
  files: FileEntry[];
}

/** The groups that have files, each file in exactly one, in the order received. */
export function groupFiles(files: readonly FileEntry[]): FileGroup[] {
  return FILE_GROUPS.map((g) => ({ key: g.key, title: g.title, files: files.filter((f) => fileGroupKey(f.rel) === g.key) })).filter(
    (g) => g.files.length > 0,
  );
}

export const isOutput = (rel: string) => rel.startsWith("output/");

/** The files to hand to an upload box: everything under output and docs. */
export function uploadSet(files: readonly FileEntry[]): string[] {
  return files.filter((f) => f.rel.startsWith("output/") || f.rel.startsWith("docs/")).map((f) => f.rel);
}
