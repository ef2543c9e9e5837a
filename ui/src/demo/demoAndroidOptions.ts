import type { AndroidOpts } from "../types";
import { DEFAULT_ANDROID_OPTS } from "./demoData";

type Args = Record<string, unknown>;
type Command = (args: Args) => unknown;

const TRACKS = ["internal", "alpha", "beta", "production"];
const STATUSES = ["draft", "completed", "halted", "inProgress"];

/** Options as a read gives them: values outside the lists read as the first of each. */
function asRead(stored: AndroidOpts): AndroidOpts {
  return {
    ...stored,
    track: TRACKS.includes(stored.track) ? stored.track : "internal",
    releaseStatus: STATUSES.includes(stored.releaseStatus) ? stored.releaseStatus : "draft",
  };
}

/**
 * Each project's Android options kept in memory, stored as sent: the page never
 * sets the last versionCode sent to Google Play, and one of APK and AAB stays on.
 * `findProject` answers the project's record (the options follow it through a
 * rename) or throws the core's sentence.
 */
export function demoAndroidCommands(findProject: (name: unknown) => object): Record<string, Command> {
  const stored = new WeakMap<object, AndroidOpts>();
  const read = (project: object) => asRead(stored.get(project) ?? DEFAULT_ANDROID_OPTS);

  return {
    get_android_options: (a) => read(findProject(a.project)),
    set_android_options: (a) => {
      const project = findProject(a.project);
      const sent = a.options as AndroidOpts;
      if (!sent.buildApk && !sent.buildAab) throw "Switch at least one of APK and AAB on";
      stored.set(project, { ...DEFAULT_ANDROID_OPTS, ...sent, lastSubmittedCode: read(project).lastSubmittedCode });
      return read(project);
    },
  };
}
