import { useState, type MouseEvent } from "react";
import type { BuildDetail, ProjectSummary } from "../types";
import { api } from "../bridge/api";
import { inShell } from "../bridge/shellBridge";
import { showError, showToast } from "../toasts/showToast";
import { ToastList } from "../toasts/ToastList";
import { applyTheme, readTheme, type Theme } from "../theme/themes";
import { usePageState } from "../state/usePageState";
import { followBuild } from "../state/liveBuildRules";
import {
  copyFilesToClipboard,
  copyPathToClipboard,
  dropIntoNewBuild,
  handleDrop,
  pasteAsNewBuild,
  pasteIntoBuild,
  type PiSetupRequest,
  type TransferContext,
} from "../actions/transfers";
import * as libraryActions from "../actions/libraryActions";
import { copyLog, openLogText } from "../actions/logActions";
import { TopBar } from "./TopBar";
import { ProjectsPanel } from "./ProjectsPanel";
import { BuildsPanel, type BuildsPanelActions } from "./BuildsPanel";
import { LogPanel } from "./LogPanel";
import { ContextMenu } from "./menu/ContextMenu";
import { TooltipLayer } from "./tooltip/TooltipLayer";
import type { MenuItem } from "./menu/menuItems";
import { buildMenu, dropZoneMenu, fileMenu, projectMenu } from "./menu/menus";
import { UpdateDialog } from "./dialogs/UpdateDialog";
import { PromptDialog } from "./dialogs/PromptDialog";
import { ConfirmDialog } from "./dialogs/ConfirmDialog";
import { WelcomeDialog } from "./dialogs/WelcomeDialog";
import { SettingsDialog } from "./dialogs/SettingsDialog";
import { DeleteBuildBody, DeleteProjectBody } from "./confirmBodies";
import type { MainViewDialogs } from "./dialogSlots";
import { useLogView } from "./useLogView";
import { useDragDrop } from "./useDragDrop";
import { useShortcuts } from "./useShortcuts";

interface OpenMenu {
  x: number;
  y: number;
  items: MenuItem[];
}

const openFailing = (promise: Promise<unknown>) => void promise.catch(showError);

/** The names a click on the drop zone pretends to drop outside the shell. */
const demoDropNames = (project: string) => [
  `${project.toLowerCase().replace(/ /g, "-")}-0.0.78.zip`,
  "Build log.md",
  "Build page.html",
];

/** The whole window: the top bar over the projects and, to the right, builds over the log. */
export function MainView({ dialogs = {} }: { dialogs?: MainViewDialogs }) {
  const page = usePageState();
  const { library, live, settings } = page;
  const project = library.selectedProject;
  const [theme, setTheme] = useState<Theme>(readTheme);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [updateOpen, setUpdateOpen] = useState(false);
  const [newName, setNewName] = useState<string | null>(null);
  const [renameRequest, setRenameRequest] = useState<string | null>(null);
  const [deleteProjectRequest, setDeleteProjectRequest] = useState<ProjectSummary | null>(null);
  const [deleteBuildRequest, setDeleteBuildRequest] = useState<{ project: string; detail: BuildDetail } | null>(null);
  const [piSetup, setPiSetup] = useState<PiSetupRequest | null>(null);
  const [androidProject, setAndroidProject] = useState<string | null>(null);
  const [menu, setMenu] = useState<OpenMenu | null>(null);
  const log = useLogView(library);

  const transfers: TransferContext = {
    expandBuild: library.expandBuild,
    reloadBuilds: library.reloadBuilds,
    reloadProjects: library.reloadProjects,
    clearLogBuffer: live.clearLogBuffer,
    followNewBuild(p, id) {
      live.setLogLines([]);
      library.setSavedLog(null);
      live.setBanner(null);
      live.setLiveBuild(followBuild(p, id, "Starting", Date.now()));
      log.setShown(true);
    },
    requestPiSetup: setPiSetup,
  };

  // Drops and shortcuts act on the project selected at that moment.
  const dropTarget = useDragDrop((paths, target) => void handleDrop(transfers, library.selectedRef.current, paths, target));

  const piSetupShown = piSetup !== null && dialogs.piSetup !== undefined;
  const androidShown = androidProject !== null && dialogs.androidOptions !== undefined;
  const welcomeShown = page.setupInfo !== null && settings !== null;
  const dialogOpen =
    welcomeShown ||
    (settingsOpen && settings !== null) ||
    (updateOpen && page.latestVersion !== null) ||
    renameRequest !== null ||
    deleteProjectRequest !== null ||
    deleteBuildRequest !== null ||
    piSetupShown ||
    androidShown;

  useShortcuts({ project, selectedItem: library.selectedItem, builds: library.builds, dialogOpen }, (s, p) => {
    if (s.kind === "copy") void copyFilesToClipboard(p, s.id, [s.rel], s.cut);
    else if (s.kind === "paste") void pasteIntoBuild(transfers, p, s.id);
    else void pasteAsNewBuild(transfers, p);
  });

  const pickTheme = (t: Theme) => {
    setTheme(t);
    applyTheme(t);
  };

  const showMenu = (e: MouseEvent, items: MenuItem[]) => {
    e.preventDefault();
    e.stopPropagation();
    setMenu({ x: e.clientX, y: e.clientY, items });
  };

  const openProjectMenu = (p: ProjectSummary, x: number, y: number) => {
    const running = live.liveBuild?.project === p.name;
    const items = projectMenu(running, {
      rename: () => setRenameRequest(p.name),
      openFolder: () => openFailing(api.openPath(p.name, null, null, false)),
      androidOptions: () => setAndroidProject(p.name),
      remove: () => setDeleteProjectRequest(p),
    });
    setMenu({ x, y, items });
  };

  const runningHere = live.liveBuild !== null && live.liveBuild.project === project;
  const savedLog = library.savedLog;
  const liveShown = runningHere && (savedLog === null || savedLog.id === live.liveBuild!.id);
  const logText = liveShown ? live.logLines.join("\n") : (savedLog?.text ?? "");
  const logId = liveShown ? live.liveBuild!.id : (savedLog?.id ?? null);
  const logCaption = liveShown ? `live · ${logId}` : savedLog ? `build ${savedLog.id}` : null;

  const buildActions: BuildsPanelActions | null =
    project === null
      ? null
      : {
          onEmptyBuild: () => void libraryActions.createEmptyBuild(library, project),
          onProjectFolder: () => openFailing(api.openPath(project, null, null, false)),
          onCancelBuild: () => openFailing(api.cancelBuild()),
          onDemoDrop: () => void handleDrop(transfers, project, demoDropNames(project), "newbuild"),
          onDropZoneMenu: (e) => showMenu(e, dropZoneMenu(() => void pasteAsNewBuild(transfers, project))),
          onToggle: (b) => {
            const id = b.meta.id;
            library.setSelectedItem({ id, rel: null });
            if (library.expandedBuilds.has(id)) library.collapseBuild(id);
            else library.expandBuild(id);
          },
          onDelete: (b) => setDeleteBuildRequest({ project, detail: b }),
          onFolder: (b) => openFailing(api.openPath(project, b.meta.id, null, false)),
          onSelectFile: (b, rel) => library.setSelectedItem({ id: b.meta.id, rel }),
          onShow: (b, rel) => openFailing(api.openPath(project, b.meta.id, rel, true)),
          onOpen: (b, rel) => openFailing(api.openPath(project, b.meta.id, rel, false)),
          onCopyFile: (b, rel) => void copyFilesToClipboard(project, b.meta.id, [rel], false),
          onCopyPath: (b, rel) => void copyPathToClipboard(project, b.meta.id, rel),
          onFileMenu: (e, b, rel) => {
            const id = b.meta.id;
            library.setSelectedItem({ id, rel });
            showMenu(
              e,
              fileMenu(id, {
                open: () => openFailing(api.openPath(project, id, rel, false)),
                show: () => openFailing(api.openPath(project, id, rel, true)),
                cut: () => void copyFilesToClipboard(project, id, [rel], true),
                copy: () => void copyFilesToClipboard(project, id, [rel], false),
                copyPath: () => void copyPathToClipboard(project, id, rel),
                paste: () => void pasteIntoBuild(transfers, project, id),
              }),
            );
          },
          onBuildMenu: (e, b) => {
            const id = b.meta.id;
            library.setSelectedItem({ id, rel: null });
            showMenu(
              e,
              buildMenu(b, {
                openFolder: () => openFailing(api.openPath(project, id, null, false)),
                copyPath: () => void copyPathToClipboard(project, id, null),
                copyUploadSet: (rels) => void copyFilesToClipboard(project, id, rels, false),
                paste: () => void pasteIntoBuild(transfers, project, id),
                remove: () => setDeleteBuildRequest({ project, detail: b }),
              }),
            );
          },
          onNote: (b, text) =>
            void api.setNote(project, b.meta.id, text).then(() => library.reloadBuilds(project), showError),
          onLog: (b) => void log.viewSavedLog(project, b.meta.id),
        };

  return (
    <>
      <div className="app">
        <TopBar
          theme={theme}
          onTheme={pickTheme}
          settings={settings}
          onLibrary={() => openFailing(api.openPath(null, null, null, false))}
          latestVersion={page.latestVersion}
          onUpdate={() => setUpdateOpen(true)}
          onSettings={() => setSettingsOpen(true)}
        />
        <main className="main">
          <ProjectsPanel
            projects={library.projects}
            selected={project}
            liveProject={live.liveBuild?.project ?? null}
            onSelect={library.selectProject}
            onMenu={openProjectMenu}
            newName={newName}
            onNew={() => setNewName("")}
            onNewName={setNewName}
            onNewCancel={() => setNewName(null)}
            onCreate={() => {
              if (newName !== null) void libraryActions.createProject(library, newName, () => setNewName(null));
            }}
          />
          <div
            style={{
              display: "grid",
              gridTemplateRows: log.shown ? "minmax(0, 1fr) 250px" : "minmax(0, 1fr) auto",
              // Long rows scroll inside their panel instead of widening the column.
              gridTemplateColumns: "minmax(0, 1fr)",
              gap: 12,
              minHeight: 0,
              minWidth: 0,
            }}
          >
            <BuildsPanel
              project={project}
              builds={library.builds}
              expanded={library.expandedBuilds}
              selectedItem={library.selectedItem}
              dropTarget={dropTarget}
              liveBuild={live.liveBuild}
              banner={live.banner}
              clock={page.clock}
              demo={!inShell()}
              actions={buildActions}
            />
            <LogPanel
              ref={log.panelRef}
              caption={logCaption}
              text={logText}
              shown={log.shown}
              viewCount={log.viewCount}
              highlight={log.highlight}
              onCopy={() => void copyLog(logText)}
              onTxt={() => void openLogText(logText, logId)}
              onToggle={() => log.setShown((s) => !s)}
            />
          </div>
        </main>
      </div>

      {/* Dialogs, the menu and the toasts float over the frame. */}
      {settingsOpen && settings !== null && (
        <SettingsDialog
          settings={settings}
          onSave={(edited) =>
            void libraryActions.saveSettings(library, edited, (saved) => {
              page.setSettings(saved);
              setSettingsOpen(false);
            })
          }
          onClose={() => setSettingsOpen(false)}
          onPiCheck={() => {
            setSettingsOpen(false);
            api.piCheck().then((env) => setPiSetup({ env, drop: null }), showError);
          }}
          onAndroidGuide={() => dialogs.openAndroidGuide?.()}
          renderTools={dialogs.tools}
        />
      )}
      {updateOpen && page.latestVersion !== null && (
        <UpdateDialog
          latest={page.latestVersion}
          onYes={() => {
            setUpdateOpen(false);
            openFailing(api.openDownloadPage());
          }}
          onNo={() => setUpdateOpen(false)}
        />
      )}
      {renameRequest !== null && (
        <PromptDialog
          title="Rename project"
          label="Project name"
          initial={renameRequest}
          confirmLabel="Rename"
          onOk={(value) => {
            setRenameRequest(null);
            void libraryActions.renameProject(library, renameRequest, value);
          }}
          onCancel={() => setRenameRequest(null)}
        />
      )}
      {deleteProjectRequest !== null && (
        <ConfirmDialog
          title="Delete project?"
          danger
          confirmLabel="Delete project"
          body={<DeleteProjectBody project={deleteProjectRequest} />}
          onYes={() => {
            setDeleteProjectRequest(null);
            void libraryActions.deleteProject(library, deleteProjectRequest);
          }}
          onNo={() => setDeleteProjectRequest(null)}
        />
      )}
      {deleteBuildRequest !== null && (
        <ConfirmDialog
          title="Delete build?"
          danger
          confirmLabel="Delete build"
          body={<DeleteBuildBody project={deleteBuildRequest.project} detail={deleteBuildRequest.detail} />}
          onYes={() => {
            setDeleteBuildRequest(null);
            void libraryActions.deleteBuild(library, deleteBuildRequest.project, deleteBuildRequest.detail);
          }}
          onNo={() => setDeleteBuildRequest(null)}
        />
      )}
      {piSetupShown &&
        dialogs.piSetup!({
          env: piSetup.env,
          fromDrop: piSetup.drop !== null,
          onBuildNow: () => {
            setPiSetup(null);
            if (piSetup.drop) void dropIntoNewBuild(transfers, piSetup.drop.project, piSetup.drop.paths);
          },
          onClose: () => setPiSetup(null),
        })}
      {welcomeShown && (
        <WelcomeDialog
          defaultPath={page.setupInfo!.defaultLibrary}
          previousPath={page.setupInfo!.previousLibrary}
          onChoose={(folder) =>
            void libraryActions.chooseLibrary(library, settings!, folder, (saved) => {
              page.setSettings(saved);
              page.setSetupInfo(null);
            })
          }
        />
      )}
      {androidShown &&
        dialogs.androidOptions!({
          project: androidProject,
          // The core ignores a token of blanks, so such a token counts as none.
          hasToken: settings !== null && settings.expoToken.trim() !== "",
          onClose: () => setAndroidProject(null),
          onSaved: () => {
            setAndroidProject(null);
            showToast("Android options saved");
          },
          onError: (message) => showToast(message, "error"),
        })}
      {menu !== null && <ContextMenu x={menu.x} y={menu.y} items={menu.items} onClose={() => setMenu(null)} />}
      <ToastList />
      <TooltipLayer />
    </>
  );
}
