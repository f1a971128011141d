// Reads the agent log of the open vault every `interval` ms for as long as it is enabled:
// once at once, then on every tick the page is visible (a hidden window reads nothing).
import { useEffect } from 'react';

import { useActivityStore } from './activityStore';

export const activityPollMs = 2000;

export function useActivityPolling(root: string, enabled: boolean, interval = activityPollMs): void {
  useEffect(() => {
    if (!enabled || root === '') return;
    const poll = useActivityStore.getState().poll;
    void poll(root);
    const timer = setInterval(() => {
      if (document.visibilityState === 'hidden') return;
      void poll(root);
    }, interval);
    return () => {
      clearInterval(timer);
    };
  }, [root, enabled, interval]);
}
