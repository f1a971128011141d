// The frame of the main window while a vault is open: the resizable sidebar, the top bar
// with the tab strip, the pane area and the status bar. Focus mode drops the status bar
// and the sidebar toggle and lets the top bar show only under the pointer.
import { IconLayoutSidebarLeftCollapse, IconLayoutSidebarLeftExpand } from '@tabler/icons-react';
import { useEffect } from 'react';

import { Tooltip } from '../components/Tooltip';
import { ImportDialog } from '../import/ImportDialog';
import { UnreferencedImagesDialog } from '../import/UnreferencedImagesDialog';
import { McpDialog } from '../mcp/McpDialog';
import { useSearchStore } from '../stores/searchStore';
import { useUiStore } from '../stores/uiStore';
import { useVaultStore } from '../stores/vaultStore';
import { TabStrip } from '../tabs/TabStrip';
import { useText } from '../text';
import { PaneArea } from './PaneArea';
import { Sidebar, SidebarResizer, useWindowWidth } from './Sidebar';
import { clampSidebarWidth } from './sidebarWidth';
import { StatusBar } from './StatusBar';

const isMac = typeof navigator !== 'undefined' && /Macintosh|Mac OS X/.test(navigator.userAgent);

function SidebarToggle({ hidden, width }: { hidden: boolean; width: number }) {
  const t = useText();
  const label = t('editor.toggleSidebar');
  return (
    <Tooltip label={label} side="right">
      <button
        type="button"
        aria-label={label}
        data-sidebar-toggle
        onClick={() => {
          useUiStore.getState().toggleSidebar();
        }}
        className="absolute top-1/2 z-30 inline-flex h-[22px] w-[22px] -translate-x-1/2 -translate-y-1/2 items-center justify-center rounded-full border border-line bg-bg text-muted shadow-sm transition-colors hover:text-ink"
        style={{ left: hidden ? 6 + 11 : width }}
      >
        {hidden ? <IconLayoutSidebarLeftExpand size={13} /> : <IconLayoutSidebarLeftCollapse size={13} />}
      </button>
    </Tooltip>
  );
}

export function AppShell() {
  const hidden = useUiStore((s) => s.sidebarHidden);
  const storedWidth = useUiStore((s) => s.sidebarWidth);
  const focusMode = useUiStore((s) => s.focusMode);
  const root = useVaultStore((s) => s.root);
  const windowWidth = useWindowWidth();
  // The stored width may be wider than this window allows now.
  const width = clampSidebarWidth(storedWidth, windowWidth);

  // A new vault starts with a fresh search panel.
  useEffect(() => {
    useSearchStore.getState().reset(root);
  }, [root]);

  return (
    <div data-screen="app-shell" data-focus-mode={focusMode} className="flex h-full w-full flex-col bg-bg text-ink">
      <div className="relative flex min-h-0 flex-1">
        <aside
          data-sidebar
          aria-hidden={hidden}
          inert={hidden}
          className="relative h-full shrink-0 overflow-visible border-r border-line-soft transition-[width] duration-200 ease-out [body.resizing-sidebar_&]:transition-none"
          style={{ width: hidden ? 0 : width, borderRightWidth: hidden ? 0 : undefined }}
        >
          <div className="h-full overflow-hidden">
            <Sidebar width={width} />
          </div>
          {!hidden && <SidebarResizer width={width} windowWidth={windowWidth} />}
        </aside>
        {!focusMode && <SidebarToggle hidden={hidden} width={width} />}
        <main className="flex min-w-0 flex-1 flex-col">
          <header
            data-top-bar
            data-drag-region
            className={`flex h-11 shrink-0 items-center border-b border-line-soft pr-2 transition-opacity ${
              focusMode ? 'border-transparent opacity-0 hover:opacity-100' : ''
            }`}
            style={{ paddingLeft: hidden && isMac ? 84 : 10 }}
          >
            <TabStrip />
          </header>
          <PaneArea />
        </main>
      </div>
      {!focusMode && <StatusBar />}
      <ImportDialog />
      <UnreferencedImagesDialog />
      <McpDialog />
    </div>
  );
}

export default AppShell;
