// The status bar's line about the agent at work: its mark (popping in with each batch of new
// events), what it says it is doing or else what it did last, and how many other agents are
// active. A click opens the note of its last event, or the activity window; the list button
// beside it always opens the window. It also runs the polling of the agent log.
import { IconListDetails } from '@tabler/icons-react';
import { motion } from 'motion/react';
import { useEffect, useState } from 'react';

import { AgentMark } from '../components/AgentMark';
import { springs, useReducedMotion } from '../components/motion';
import { Tooltip } from '../components/Tooltip';
import { isAgentConnected, useMcpStore } from '../stores/mcpStore';
import { useVaultStore } from '../stores/vaultStore';
import { useText } from '../text';
import { useActivityStore } from './activityStore';
import { activeAgents, eventCategory, eventRel, eventSentence, type Presence } from './model';
import { openVaultNote } from './openNote';
import { useActivityPolling } from './useActivityPolling';

/** How often the presence and the touch marks are looked at again while anything shows. */
const refreshMs = 5000;

export function AgentPresence() {
  const t = useText();
  const root = useVaultStore((s) => s.root);
  // The log is read only while an agent can reach the vault (the status bar's plug button
  // keeps the status fresh while the bar is shown).
  const enabled = useMcpStore((s) => isAgentConnected(s.status));
  useActivityPolling(root, enabled);
  const seq = useActivityStore((s) => s.seq);
  const anyTouched = useActivityStore((s) => Object.keys(s.touched).length > 0);
  const reduced = useReducedMotion() ?? false;
  const [active, setActive] = useState<Presence[]>([]);
  const anyActive = active.length > 0;

  // Who is active depends on the clock too: looked at again on every change of the picture
  // and every few seconds while anyone is shown.
  useEffect(() => {
    const look = () => {
      setActive(activeAgents(useActivityStore.getState().presence, Date.now()));
    };
    const first = setTimeout(look, 0);
    const stop = useActivityStore.subscribe((state, before) => {
      if (state.seq !== before.seq || state.presence !== before.presence) look();
    });
    return () => {
      clearTimeout(first);
      stop();
    };
  }, []);

  useEffect(() => {
    if (!anyActive) return;
    const timer = setInterval(() => {
      setActive(activeAgents(useActivityStore.getState().presence, Date.now()));
    }, refreshMs);
    return () => {
      clearInterval(timer);
    };
  }, [anyActive]);

  useEffect(() => {
    if (!anyTouched) return;
    const timer = setInterval(() => {
      useActivityStore.getState().prune();
    }, refreshMs);
    return () => {
      clearInterval(timer);
    };
  }, [anyTouched]);

  const first = active[0];
  if (first === undefined) return null;
  const saying = first.status !== null ? t('activity.status', { who: first.agent, text: first.status }) : null;
  const line = saying ?? eventSentence(first.last, t);
  const rel = eventRel(first.last);
  const target = rel !== null && eventCategory(first.last) !== 'delete' ? rel : null;
  const openWindow = () => {
    useActivityStore.getState().setWindowOpen(true);
  };
  return (
    <div data-agent-presence={first.agent} className="flex min-w-0 items-center gap-1">
      <button
        type="button"
        className="flex min-w-0 max-w-[320px] items-center gap-1.5 rounded px-1 py-0.5 text-muted hover:bg-hover hover:text-ink"
        onClick={() => {
          if (target !== null) openVaultNote(target);
          else openWindow();
        }}
      >
        <motion.span
          key={seq}
          className="inline-flex shrink-0"
          initial={reduced ? false : { scale: 0.4, opacity: 0.4 }}
          animate={{ scale: 1, opacity: 1 }}
          transition={springs.snappy}
        >
          <AgentMark name={first.agent} size={12} />
        </motion.span>
        <span data-presence-line className={`truncate ${saying === null ? 'italic' : ''}`}>
          {line}
        </span>
        {active.length > 1 && <span className="shrink-0 text-faint">+{active.length - 1}</span>}
      </button>
      <Tooltip label={t('activity.title')} side="top">
        <button
          type="button"
          data-open-activity
          aria-label={t('activity.title')}
          onClick={openWindow}
          className="inline-flex h-6 w-6 items-center justify-center rounded text-muted hover:bg-hover hover:text-ink"
        >
          <IconListDetails size={14} />
        </button>
      </Tooltip>
    </div>
  );
}
