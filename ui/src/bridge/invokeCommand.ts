import { shellBridge } from "./shellBridge";
import { demoInvoke } from "../demo/demoBackend";

export type CommandArgs = Record<string, unknown>;

/**
 * Sends one command to the core (or to the demo backend outside the shell).
 * Resolves with the command's JSON answer; rejects with its error, as a rule the
 * core's sentence as a plain string.
 */
export async function invokeCommand<T = unknown>(command: string, args: CommandArgs = {}): Promise<T> {
  const bridge = shellBridge();
  if (bridge) return (await bridge.invoke(command, args)) as T;
  return (await demoInvoke(command, args)) as T;
}
