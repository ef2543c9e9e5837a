// The core's records, as the fake bridge answers them.

export const settings = (over = {}) => ({
  libraryRoot: "C:\\Pelk Builder",
  reuseCache: true,
  keepWork: false,
  setupDone: true,
  piCountry: "GB",
  piArch: "armhf",
  wslDistro: "Ubuntu-24.04",
  expoMode: "cloud",
  expoToken: "",
  ...over,
});

export const project = (name, buildCount = 0) => ({
  name,
  buildCount,
  lastTs: buildCount ? 1_741_183_620 : null,
  startBuild: null,
});

export const build = (id, over = {}, files = []) => ({
  meta: {
    id,
    project: "Pelk Decoder",
    createdTs: 1_741_183_620,
    status: "success",
    zipName: `Pelk-Decoder-${id}.zip`,
    appName: "Pelk Decoder",
    appVersion: id,
    durationSecs: 412,
    note: "",
    outputs: [],
    error: null,
    ...over,
  },
  files,
});

export const filesOf = (id) => [
  { rel: "build.log", size: 48_213 },
  { rel: "docs/Build log.md", size: 2_310 },
  { rel: `output/Pelk Decoder_${id}_x64-setup.exe`, size: 4_718_592 },
  { rel: `source/Pelk-Decoder-${id}.zip`, size: 1_048_576 },
];

/** A library with three projects; Pelk Decoder has `count` builds, the newest first. */
export function library({ count = 3, building = false } = {}) {
  const builds = [];
  for (let i = count; i >= 1; i--) {
    const id = `0.0.${70 + i}`;
    const first = i === count;
    builds.push(
      build(id, first && building ? { status: "building", durationSecs: null } : {}, first && building ? [] : filesOf(id)),
    );
  }
  return {
    get_settings: settings(),
    get_setup_info: { defaultLibrary: "C:\\Pelk Builder", previousLibrary: null },
    list_projects: [project("Corvane Image", 1), project("Pelk Decoder", count), project("Site Scripts")],
    active_build: building ? { project: "Pelk Decoder", id: builds[0].meta.id } : null,
    list_builds: builds,
    check_update: { current: "0.0.23", latest: "0.0.23", available: false, url: "https://example.com/" },
    open_path: null,
    add_files: ["a.md"],
    clipboard_read: { cut: false, files: [] },
  };
}
