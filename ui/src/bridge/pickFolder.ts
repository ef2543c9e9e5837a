import { invokeCommand } from "./invokeCommand";

/**
 * The shell's folder picker. Answers the chosen folder, or null when the user
 * cancelled or the picker failed: callers change nothing then and say nothing.
 */
export async function pickFolder(defaultPath: string, title: string): Promise<string | null> {
  try {
    const answer = await invokeCommand("plugin:dialog|open", {
      options: { directory: true, defaultPath, title },
    });
    return typeof answer === "string" ? answer : null;
  } catch {
    return null;
  }
}
