const KB = 1024;
const MB = KB * 1024;
const GB = MB * 1024;

/** Bytes as "512 B", "1.5 KB", "3.2 MB" or "1.25 GB". */
export function formatSize(bytes: number): string {
  if (bytes < KB) return `${bytes} B`;
  if (bytes < MB) return `${(bytes / KB).toFixed(1)} KB`;
  if (bytes < GB) return `${(bytes / MB).toFixed(1)} MB`;
  return `${(bytes / GB).toFixed(2)} GB`;
}
