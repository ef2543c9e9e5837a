import { useCallback, useEffect, useRef, useState } from "react";
import type { BuildMeta, Settings, SetupInfo } from "../types";
import { useLibrary } from "./useLibrary";
import { useLiveBuild } from "./useLiveBuild";
import { useClock } from "./useClock";
import { useUpdateCheck } from "./useUpdateCheck";
import { followBuild } from "./liveBuildRules";
import { runStartup } from "./startup";

/**
 * The page state under the main view: settings, the library and its selection,
 * the live build with its log and banner, the clock and the update check. On
 * first use it starts the page up and subscribes to the build events.
 */
export function usePageState() {
  const [settings, setSettings] = useState<Settings | null>(null);
  const [setupInfo, setSetupInfo] = useState<SetupInfo | null>(null);

  const library = useLibrary();
  const { reloadProjects, reloadBuilds, expandBuild, selectedRef, selectProject, setProjects } = library;

  const afterFinish = useCallback(
    (meta: BuildMeta) => {
      void reloadProjects();
      if (meta.project === selectedRef.current) {
        void reloadBuilds(meta.project);
        if (meta.status === "success") expandBuild(meta.id);
      }
    },
    [expandBuild, reloadBuilds, reloadProjects, selectedRef],
  );
  const live = useLiveBuild({ afterFinish });
  const { setLiveBuild } = live;
  const clock = useClock(live.liveBuild?.id ?? null);
  const latestVersion = useUpdateCheck();

  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void runStartup({
      onSettings: setSettings,
      onSetupInfo: setSetupInfo,
      onProjects: setProjects,
      onActiveBuild: (active) => setLiveBuild(followBuild(active.project, active.id, "Building", Date.now())),
      selectProject,
    });
  }, [selectProject, setProjects, setLiveBuild]);

  return { settings, setSettings, setupInfo, setSetupInfo, library, live, clock, latestVersion };
}

export type PageState = ReturnType<typeof usePageState>;
