// The header bar of a pane (or of the pane area without a split): back and forward, the
// note's path line, and for notes the source switch, the note actions, the pane options
// and, in a split, the close-pane button.
import { IconArrowLeft, IconArrowRight, IconCode, IconDots, IconLayoutColumns, IconTextCaption, IconX } from '@tabler/icons-react';
import { useState, type ReactNode } from 'react';
import { toast } from 'sonner';

import { AgentTouchMark } from '../activity/AgentTouchMark';
import { dispatchPageEvent, type NoteAction } from '../api';
import { Tooltip } from '../components/Tooltip';
import { useUiStore } from '../stores/uiStore';
import { useVaultStore } from '../stores/vaultStore';
import { useTabsStore } from '../tabs/tabsStore';
import { tabKey, type NoteTab, type Tab } from '../tabs/tabs';
import { shortcutLabel, uiText, useText } from '../text';
import { MorphPopover, type MenuLine } from './MorphPopover';
import { canStep, closePane, focusNextPane, focusPane, stepPane } from './paneActions';
import { notePath, pathLine } from './paneLayout';

function isNote(tab: Tab): tab is NoteTab {
  return tab.kind === 'vault' || tab.kind === 'external';
}

function IconButton({ label, onClick, disabled, children, menu }: {
  label: string;
  onClick: (el: HTMLButtonElement) => void;
  disabled?: boolean;
  children: ReactNode;
  menu?: boolean;
}) {
  return (
    <Tooltip label={label}>
      <button
        type="button"
        aria-label={label}
        aria-haspopup={menu ? 'menu' : undefined}
        disabled={disabled}
        onClick={(e) => {
          onClick(e.currentTarget);
        }}
        className="press inline-flex h-7 w-7 items-center justify-center rounded-md text-muted transition-colors hover:bg-hover hover:text-ink disabled:pointer-events-none disabled:opacity-35"
      >
        {children}
      </button>
    </Tooltip>
  );
}

function noteAction(action: NoteAction): void {
  dispatchPageEvent('tamsel:note-action', { action });
}

export function noteActionItems(tab: NoteTab, root: string): MenuLine[] {
  const path = tab.kind === 'vault' ? (root === '' ? '' : notePath(tab, root)) : tab.path;
  const item = (id: string, key: string, run: () => void, extra: Partial<MenuLine> = {}): MenuLine => ({
    id,
    label: uiText(key),
    run,
    ...extra,
  });
  return [
    item(
      'focus',
      'palette.toggleFocus',
      () => {
        const ui = useUiStore.getState();
        const entering = !ui.focusMode;
        ui.toggleFocusMode();
        if (entering) toast(uiText('focus.entered'));
      },
      { shortcut: shortcutLabel('⌘⇧F') },
    ),
    { divider: true },
    item('export', 'editor.exportMarkdown', () => {
      noteAction('export');
    }),
    item('print-pdf', 'editor.exportPdf', () => {
      noteAction('print-pdf');
    }),
    item('export-html', 'editor.exportHtml', () => {
      noteAction('export-html');
    }),
    { divider: true },
    item('copy-rich', 'editor.copyRich', () => {
      noteAction('copy-rich');
    }),
    item('copy', 'editor.copyMarkdown', () => {
      noteAction('copy');
    }),
    ...(path === ''
      ? []
      : [
          item('copy-path', 'editor.copyPath', () => {
            // The notice does not wait for the clipboard; a failed write is not reported.
            try {
              navigator.clipboard.writeText(path).catch(() => {});
            } catch {
              // No clipboard in this page: nothing to report either.
            }
            toast(uiText('common.copied'));
          }),
        ]),
    { divider: true },
    item(
      'delete',
      'editor.deleteNote',
      () => {
        noteAction('delete');
      },
      { danger: true },
    ),
  ];
}

function paneOptionItems(tab: NoteTab, panes: readonly NoteTab[]): MenuLine[] {
  const lines: MenuLine[] = [
    {
      id: 'split',
      label: uiText('split.splitPane'),
      shortcut: shortcutLabel('⌘⇧\\'),
      run: () => {
        useUiStore.getState().openPaletteAside();
      },
    },
  ];
  if (panes.length > 1) {
    lines.push(
      {
        id: 'swap',
        label: uiText('split.swap'),
        run: () => {
          useTabsStore.getState().swapPane(tab);
        },
      },
      { id: 'next', label: uiText('settings.shortcut.paneNext'), shortcut: shortcutLabel('⌘.'), run: focusNextPane },
      { heading: uiText('split.openPanes') },
      ...panes.map((p, i) => ({
        id: `pane-${String(i + 1)}`,
        label: pathLine(p, uiText('common.external')).title,
        shortcut: shortcutLabel(`⌘${String(i + 1)}`),
        run: () => {
          focusPane(i);
        },
      })),
    );
  }
  return lines;
}

export function PaneHeader({ tab, split, shown }: { tab: Tab | null; split: boolean; shown: boolean }) {
  const t = useText();
  const root = useVaultStore((s) => s.root);
  const focusMode = useUiStore((s) => s.focusMode);
  const markdownSource = useUiStore((s) => s.markdownSource);
  const paneSplit = useTabsStore((s) => s.split);
  const solo = useTabsStore((s) => s.solo);
  const [menu, setMenu] = useState<'actions' | 'options' | null>(null);
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const note = tab && isNote(tab) ? tab : null;
  const line = note ? pathLine(note, t('common.external')) : null;
  const panes = paneSplit?.panes ?? [];

  return (
    <div
      data-pane-header={tab ? tabKey(tab) : ''}
      data-shown={shown}
      className={`flex h-10 shrink-0 items-center gap-1 px-2 transition-opacity ${
        shown ? '' : 'opacity-50 hover:opacity-100'
      } ${focusMode ? 'bg-transparent opacity-0 hover:bg-bg hover:opacity-100' : ''}`}
    >
      <IconButton
        label={`${t('settings.shortcut.back')} ${shortcutLabel('⌘[')}`}
        disabled={!canStep(paneSplit, solo, tab, 'back')}
        onClick={() => {
          stepPane('back', tab);
        }}
      >
        <IconArrowLeft size={16} />
      </IconButton>
      <IconButton
        label={`${t('settings.shortcut.forward')} ${shortcutLabel('⌘]')}`}
        disabled={!canStep(paneSplit, solo, tab, 'forward')}
        onClick={() => {
          stepPane('forward', tab);
        }}
      >
        <IconArrowRight size={16} />
      </IconButton>
      <div data-path-line className="ml-1 flex min-w-0 flex-1 items-center gap-1 text-[12.5px] text-muted">
        {line && (
          <>
            {line.clipped && <span className="shrink-0">…</span>}
            {line.folders.map((folder, i) => (
              <span key={`${String(i)}-${folder}`} className="flex min-w-0 items-center gap-1">
                {(i > 0 || line.clipped) && <span className="text-faint">/</span>}
                <span className="truncate">{folder}</span>
              </span>
            ))}
            {line.folders.length > 0 && <span className="text-faint">/</span>}
            <span className="truncate font-semibold text-ink">{line.title}</span>
            {note?.kind === 'vault' && <AgentTouchMark rel={note.rel} withText />}
          </>
        )}
      </div>
      {note && (
        <div className="flex shrink-0 items-center gap-0.5">
          <IconButton
            label={markdownSource ? t('editor.showRich') : t('editor.showSource')}
            onClick={() => {
              useUiStore.getState().toggleMarkdownSource();
            }}
          >
            {markdownSource ? <IconTextCaption size={16} /> : <IconCode size={16} />}
          </IconButton>
          <IconButton
            label={t('editor.noteActions')}
            menu
            onClick={(el) => {
              setAnchor(el);
              setMenu((m) => (m === 'actions' ? null : 'actions'));
            }}
          >
            <IconDots size={16} />
          </IconButton>
          <IconButton
            label={t('split.options')}
            menu
            onClick={(el) => {
              setAnchor(el);
              setMenu((m) => (m === 'options' ? null : 'options'));
            }}
          >
            <IconLayoutColumns size={16} />
          </IconButton>
          {split && (
            <IconButton
              label={t('split.closePane')}
              onClick={() => {
                closePane(note);
              }}
            >
              <IconX size={16} />
            </IconButton>
          )}
          <MorphPopover
            open={menu === 'actions'}
            label={t('editor.noteActions')}
            trigger={anchor}
            items={noteActionItems(note, root)}
            onClose={() => {
              setMenu(null);
            }}
          />
          <MorphPopover
            open={menu === 'options'}
            label={t('split.options')}
            trigger={anchor}
            items={paneOptionItems(note, panes)}
            onClose={() => {
              setMenu(null);
            }}
          />
        </div>
      )}
    </div>
  );
}
