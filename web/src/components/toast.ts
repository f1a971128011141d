// The toast calls of the whole page: plain, success, warning and error toasts with an
// optional description, action, duration and id. A toast given the id of one already shown
// replaces it (the zoom toast uses this so that a burst of steps shows one toast).
import { toast as sonner } from 'sonner';

import { errorMessage } from '../api/errors';

export interface ToastOptions {
  description?: string;
  action?: { label: string; onClick: () => void };
  duration?: number;
  id?: string;
}

export type ToastKind = 'plain' | 'success' | 'warning' | 'error';

/** What the store and window code needs of the toast host; tests record the calls. */
export interface Toaster {
  show(kind: ToastKind, title: string, options?: ToastOptions): void;
}

function sonnerOptions(options: ToastOptions = {}) {
  const { description, action, duration, id } = options;
  return {
    ...(description === undefined ? {} : { description }),
    ...(duration === undefined ? {} : { duration }),
    ...(id === undefined ? {} : { id }),
    ...(action === undefined
      ? {}
      : {
          action: {
            label: action.label,
            onClick: () => {
              action.onClick();
            },
          },
        }),
  };
}

export const pageToaster: Toaster = {
  show(kind, title, options) {
    const shown = sonnerOptions(options);
    if (kind === 'plain') sonner(title, shown);
    else sonner[kind](title, shown);
  },
};

export const notify = (title: string, options?: ToastOptions) => {
  pageToaster.show('plain', title, options);
};
export const notifySuccess = (title: string, options?: ToastOptions) => {
  pageToaster.show('success', title, options);
};
export const notifyWarning = (title: string, options?: ToastOptions) => {
  pageToaster.show('warning', title, options);
};
export const notifyError = (title: string, options?: ToastOptions) => {
  pageToaster.show('error', title, options);
};

/** The usual catch of a user action: the failure's message as an error toast. */
export function showError(error: unknown): void {
  notifyError(errorMessage(error));
}
