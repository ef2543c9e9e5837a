import { useCallback, useState } from "react";
import type { BuildDetail, ProjectSummary } from "../types";
import { api } from "../bridge/api";
import { showError } from "../toasts/showToast";
import { storeLastProject } from "../storage/lastProject";
import { useRefState } from "./useRefState";
import type { SavedLogView } from "./liveBuildRules";

/** A build, or one file of it (`rel`), picked by the user. */
export interface SelectedItem {
  id: string;
  rel: string | null;
}

/** The projects, the selected project and what belongs to its selection. */
export function useLibrary() {
  const [projects, setProjects] = useState<ProjectSummary[]>([]);
  const [selectedProject, setSelectedProject, selectedRef] = useRefState<string | null>(null);
  const [builds, setBuilds] = useState<BuildDetail[]>([]);
  const [expandedBuilds, setExpandedBuilds] = useState<ReadonlySet<string>>(() => new Set());
  const [savedLog, setSavedLog] = useState<SavedLogView | null>(null);
  const [selectedItem, setSelectedItem] = useState<SelectedItem | null>(null);

  /** Reloads a project's builds; the answer is dropped when another project got selected meanwhile. */
  const reloadBuilds = useCallback(
    async (project: string): Promise<void> => {
      try {
        const list = await api.listBuilds(project);
        if (selectedRef.current === project) setBuilds(list);
      } catch (e) {
        showError(e);
      }
    },
    [selectedRef],
  );

  const reloadProjects = useCallback(async (): Promise<void> => {
    try {
      setProjects(await api.listProjects());
    } catch (e) {
      showError(e);
    }
  }, []);

  /** Selecting another project (or none) starts its view afresh; the same one changes nothing. */
  const selectProject = useCallback(
    (name: string | null) => {
      if (selectedRef.current === name) return;
      setSelectedProject(name);
      setBuilds([]);
      setExpandedBuilds(new Set());
      setSavedLog(null);
      setSelectedItem(null);
      if (name !== null) {
        storeLastProject(name);
        void reloadBuilds(name);
      }
    },
    [reloadBuilds, selectedRef, setSelectedProject],
  );

  const expandBuild = useCallback((id: string) => {
    setExpandedBuilds((prev) => (prev.has(id) ? prev : new Set(prev).add(id)));
  }, []);

  const collapseBuild = useCallback((id: string) => {
    setExpandedBuilds((prev) => {
      if (!prev.has(id)) return prev;
      const next = new Set(prev);
      next.delete(id);
      return next;
    });
  }, []);

  return {
    projects,
    setProjects,
    selectedProject,
    selectedRef,
    selectProject,
    builds,
    setBuilds,
    reloadBuilds,
    reloadProjects,
    expandedBuilds,
    expandBuild,
    collapseBuild,
    savedLog,
    setSavedLog,
    selectedItem,
    setSelectedItem,
  };
}

export type Library = ReturnType<typeof useLibrary>;
