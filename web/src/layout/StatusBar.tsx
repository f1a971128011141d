// The status bar: the shortcut hints of what is shown on the left; on the right the note
// pane's status slot, the agents' plug button, the theme button and the settings button.
import { IconSettings } from '@tabler/icons-react';

import { AgentPresence } from '../activity/AgentPresence';
import { api } from '../api';
import { Tooltip } from '../components/Tooltip';
import { McpIndicator } from '../mcp/McpIndicator';
import { useUiStore } from '../stores/uiStore';
import { useVaultStore } from '../stores/vaultStore';
import { shortcutLabel, useText } from '../text';
import { hintsFor } from './statusHints';
import { ThemeButton } from './ThemeButton';
import { UpdatePill } from '../updates/UpdatePill';

export function StatusBar() {
  const t = useText();
  const view = useVaultStore((s) => s.view);
  const hidden = useUiStore((s) => s.shortcutBarHidden);
  const setStatusInfoEl = useUiStore((s) => s.setStatusInfoEl);
  const settingsLabel = `${t('common.settings')} ${shortcutLabel('⌘,')}`;
  return (
    <footer
      data-status-bar
      className="flex h-7 shrink-0 items-center gap-3 border-t border-line-soft bg-statusbar px-3 text-[11.5px] text-muted"
    >
      <div className="flex min-w-0 flex-1 items-center gap-3 overflow-hidden whitespace-nowrap">
        {!hidden &&
          hintsFor(view).map((hint) => (
            <span key={hint.text} className="flex items-center gap-1">
              <kbd className="font-sans text-[11px] text-faint [font-variant-caps:all-small-caps]">{shortcutLabel(hint.keys)}</kbd>
              <span>{t(hint.text)}</span>
            </span>
          ))}
      </div>
      <div className="flex shrink-0 items-center gap-2">
        <UpdatePill />
        <div
          data-status-info
          ref={setStatusInfoEl}
          className="flex items-center gap-2"
        />
        <McpIndicator />
        <AgentPresence />
        <ThemeButton />
        <Tooltip label={settingsLabel} side="top">
          <button
            type="button"
            aria-label={settingsLabel}
            onClick={() => {
              // A window that does not open is not reported.
              api.openSettingsWindow().catch(() => {});
            }}
            className="inline-flex h-6 w-6 items-center justify-center rounded text-muted transition-colors hover:bg-hover hover:text-ink"
          >
            <IconSettings size={14} />
          </button>
        </Tooltip>
      </div>
    </footer>
  );
}
