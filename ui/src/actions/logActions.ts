import { api } from "../bridge/api";
import { showError, showToast } from "../toasts/showToast";
import { copyText } from "./copyText";

export async function copyLog(text: string) {
  if (text === "") {
    showToast("There is no log text to copy yet", "error");
    return;
  }
  try {
    await copyText(text);
    showToast("Log copied to the clipboard");
  } catch (e) {
    showError(e);
  }
}

/** Opens the log in Notepad, named after the build it shows ("build" when none). */
export async function openLogText(text: string, id: string | null) {
  if (text === "") {
    showToast("There is no log text to open yet", "error");
    return;
  }
  try {
    await api.openText(text, `Pelk-Builder-log-${id ?? "build"}`);
  } catch (e) {
    showError(e);
  }
}
