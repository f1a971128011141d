// Which finished task's changes are shown: the tasks views ask, the main window's one
// TaskChangesDialog answers, outside the rows and cards whose clicks would otherwise reach it.
import { create } from 'zustand';

import type { Issue } from '../api';

export interface TaskChangesState {
  task: Issue | null;
  show: (task: Issue) => void;
  close: () => void;
}

export const useTaskChangesStore = create<TaskChangesState>()((set) => ({
  task: null,
  show: (task) => {
    set({ task });
  },
  close: () => {
    set({ task: null });
  },
}));
