import { useState } from "react";
import { api } from "../bridge/api";
import { showError } from "../toasts/showToast";
import { ToastList } from "../toasts/ToastList";
import { applyTheme, readTheme, type Theme } from "../theme/themes";
import { usePageState } from "../state/usePageState";
import { TopBar } from "./TopBar";
import { ProjectsPanel } from "./ProjectsPanel";
import { BuildsPanel } from "./BuildsPanel";
import { LogPanel } from "./LogPanel";

/** The whole window: the top bar over the projects and, to the right, builds over the log. */
export function MainView() {
  const page = usePageState();
  const { library, live } = page;
  const [theme, setTheme] = useState<Theme>(readTheme);
  const [logShown, setLogShown] = useState(true);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [updateOpen, setUpdateOpen] = useState(false);

  const pickTheme = (t: Theme) => {
    setTheme(t);
    applyTheme(t);
  };

  const liveHere = live.liveBuild !== null && live.liveBuild.project === library.selectedProject;
  const logText = liveHere ? live.logLines.join("\n") : (library.savedLog?.text ?? "");

  return (
    <div className="app">
      <TopBar
        theme={theme}
        onTheme={pickTheme}
        settings={page.settings}
        onLibrary={() => void api.openPath(null, null, null, false).catch(showError)}
        latestVersion={page.latestVersion}
        onUpdate={() => setUpdateOpen(true)}
        onSettings={() => setSettingsOpen(true)}
      />
      <main className="main">
        <ProjectsPanel
          projects={library.projects}
          selected={library.selectedProject}
          liveProject={live.liveBuild?.project ?? null}
          onSelect={library.selectProject}
        />
        <div
          style={{
            display: "grid",
            gridTemplateRows: logShown ? "minmax(0, 1fr) 250px" : "minmax(0, 1fr) auto",
            gap: 12,
            minHeight: 0,
            minWidth: 0,
          }}
        >
          <BuildsPanel
            project={library.selectedProject}
            builds={library.builds}
            liveBuild={live.liveBuild}
            banner={live.banner}
            clock={page.clock}
          />
          <LogPanel liveId={liveHere ? live.liveBuild!.id : null} text={logText} />
        </div>
      </main>
      <ToastList />
    </div>
  );
}
