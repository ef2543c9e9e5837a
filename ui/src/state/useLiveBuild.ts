import { useCallback, useEffect, useRef, useState } from "react";
import type { BuildLogEvent, BuildMeta, BuildProgressEvent, BuildStageEvent } from "../types";
import { showToast } from "../toasts/showToast";
import { useEventSubscription } from "./useEventSubscription";
import { useRefState } from "./useRefState";
import {
  appendLogLines,
  BANNER_MS,
  bannerFor,
  finishedToast,
  LOG_FLUSH_MS,
  LOG_LINE_LIMIT,
  withProgress,
  withStage,
  type LiveBuild,
  type ResultBanner,
} from "./liveBuildRules";

export interface LiveBuildOptions {
  /** Runs on "build-finished" once the live build has ended, before the toast. */
  afterFinish(meta: BuildMeta): void;
}

/**
 * Follows the running build through the four build events: the live build, its
 * log lines (shown in batches every 150 ms, at most 4,000) and the result banner.
 */
export function useLiveBuild({ afterFinish }: LiveBuildOptions) {
  const [liveBuild, setLiveBuild, liveRef] = useRefState<LiveBuild | null>(null);
  const [banner, setBanner] = useRefState<ResultBanner | null>(null);
  const [logLines, setLogLines] = useState<string[]>([]);
  const buffer = useRef<string[]>([]);
  const bannerTimers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const afterFinishRef = useRef(afterFinish);
  afterFinishRef.current = afterFinish;

  const flush = useCallback(() => {
    if (buffer.current.length === 0) return;
    const lines = buffer.current;
    buffer.current = [];
    setLogLines((prev) => appendLogLines(prev, lines));
  }, []);

  const clearLogBuffer = useCallback(() => {
    buffer.current = [];
  }, []);

  useEffect(() => {
    const timer = setInterval(flush, LOG_FLUSH_MS);
    const timers = bannerTimers.current;
    return () => {
      clearInterval(timer);
      timers.forEach(clearTimeout);
      timers.clear();
    };
  }, [flush]);

  useEventSubscription<BuildLogEvent>("build-log", (ev) => {
    const lines = buffer.current;
    lines.push(ev.line);
    // The flush keeps only the newest LOG_LINE_LIMIT lines: a flood need not be held longer.
    if (lines.length >= 2 * LOG_LINE_LIMIT) lines.splice(0, lines.length - LOG_LINE_LIMIT);
  });
  useEventSubscription<BuildStageEvent>("build-stage", (ev) => setLiveBuild((live) => withStage(live, ev)));
  useEventSubscription<BuildProgressEvent>("build-progress", (ev) => setLiveBuild((live) => withProgress(live, ev)));
  useEventSubscription<BuildMeta>("build-finished", (meta) => {
    flush();
    setBanner(bannerFor(meta, liveRef.current));
    const timer = setTimeout(() => {
      bannerTimers.current.delete(timer);
      // A newer build's banner stays.
      setBanner((b) => (b?.id === meta.id ? null : b));
    }, BANNER_MS);
    bannerTimers.current.add(timer);
    setLiveBuild(null);
    afterFinishRef.current(meta);
    const toast = finishedToast(meta);
    showToast(toast.msg, toast.kind);
  });

  return { liveBuild, setLiveBuild, liveRef, logLines, setLogLines, clearLogBuffer, banner, setBanner };
}
