// The project folders of the open vault and the scope the tasks view shows (a project's rel,
// or "" for all notes), remembered per vault; marking and unmarking folders as projects; and
// the capture of an editor selection as a new task line in a project.
import { create } from 'zustand';

import { api as pageApi, dispatchPageEvent, errorMessage, trackUsage as pageTrackUsage, type Api, type ProjectSummary, type UsageEvent } from '../api';
import { pageToaster, type Toaster } from '../components/toast';
import { readStoredJson, storageKeys, writeStoredJson } from '../stores/storage';
import { useVaultStore } from '../stores/vaultStore';
import { uiText } from '../text';
import { captureLine, projectOf } from './taskModel';

export interface CapturePicker {
  line: string;
  position: { x: number; y: number };
}

export interface ProjectsState {
  root: string;
  projects: ProjectSummary[];
  selected: string;
  picker: CapturePicker | null;

  restore: (root: string) => void;
  load: () => Promise<void>;
  open: (rel: string) => void;
  mark: (rel: string, on: boolean) => Promise<void>;
  capture: (text: string, rel: string, position: { x: number; y: number }) => Promise<void>;
  addCaptured: (project: ProjectSummary, line: string) => Promise<void>;
  closePicker: () => void;
}

export interface ProjectsStoreDeps {
  api: Pick<Api, 'listProjects' | 'setProject' | 'addIssue'>;
  trackUsage: (name: UsageEvent) => void;
  toaster: Toaster;
  text: (key: string, params?: Record<string, string | number>) => string;
  showTasks: () => void;
  notesChanged: () => void;
}

function storedScope(root: string): string {
  const stored = readStoredJson(storageKeys.projects(root));
  if (typeof stored === 'object' && stored !== null && 'selected' in stored && typeof stored.selected === 'string') return stored.selected;
  return '';
}

export function createProjectsStore(deps: ProjectsStoreDeps) {
  const failed = (error: unknown) => {
    deps.toaster.show('error', errorMessage(error));
  };
  return create<ProjectsState>()((set, get) => ({
    root: '',
    projects: [],
    selected: '',
    picker: null,

    restore: (root) => {
      if (root === get().root) return;
      set({ root, projects: [], selected: storedScope(root), picker: null });
      void get().load();
    },

    load: async () => {
      const root = get().root;
      let projects: ProjectSummary[];
      try {
        projects = await deps.api.listProjects();
      } catch {
        projects = [];
      }
      if (get().root !== root) return;
      const selected = get().selected;
      set({ projects, selected: selected === '' || projects.some((p) => p.rel === selected) ? selected : '' });
    },

    open: (rel) => {
      if (rel !== '') deps.trackUsage('tasks_project');
      set({ selected: rel });
      writeStoredJson(storageKeys.projects(get().root), { selected: rel });
      deps.showTasks();
    },

    mark: async (rel, on) => {
      try {
        await deps.api.setProject(rel, on);
      } catch (error) {
        failed(error);
        return;
      }
      await get().load();
      if (on) get().open(rel);
    },

    capture: async (text, rel, position) => {
      const line = captureLine(text, rel);
      if (line === null) return;
      const projects = get().projects;
      if (projects.length === 0) {
        deps.toaster.show('error', deps.text('projects.captureNone'));
        return;
      }
      const home = projectOf(rel, projects);
      if (home) await get().addCaptured(home, line);
      else set({ picker: { line, position } });
    },

    addCaptured: async (project, line) => {
      set({ picker: null });
      try {
        await deps.api.addIssue(project.rel, line);
      } catch (error) {
        failed(error);
        return;
      }
      deps.trackUsage('issue_capture');
      deps.notesChanged();
      await get().load();
      deps.toaster.show('success', deps.text('projects.captured', { project: project.name }));
    },

    closePicker: () => {
      set({ picker: null });
    },
  }));
}

export const useProjectsStore = createProjectsStore({
  api: pageApi,
  trackUsage: pageTrackUsage,
  toaster: pageToaster,
  text: uiText,
  showTasks: () => {
    useVaultStore.getState().setView({ type: 'projects' });
  },
  notesChanged: () => {
    dispatchPageEvent('tamsel-agent-notes-changed', undefined);
  },
});
