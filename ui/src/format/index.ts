export { formatDate } from "./formatDate";
export { formatSize } from "./formatSize";
export { formatDuration } from "./formatDuration";
export { formatElapsed } from "./formatElapsed";
