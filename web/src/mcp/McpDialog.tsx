// The main window's MCP settings: the agents panel in a dialog, opened from the status bar's
// plug button or the palette. The panel, and so its polling, exists only while it is open.
import { IconPlug } from '@tabler/icons-react';

import { Button } from '../components/Button';
import { ModalDialog } from '../components/ModalDialog';
import { useUiStore } from '../stores/uiStore';
import { useText } from '../text';
import { AgentsPanel } from './AgentsPanel';

export function McpDialog() {
  const t = useText();
  const open = useUiStore((s) => s.mcpOpen);
  const close = () => {
    useUiStore.getState().setMcpOpen(false);
  };
  return (
    <ModalDialog open={open} onClose={close} label={t('mcp.title')}>
      <div data-mcp-dialog="" className="flex w-[640px] max-w-[92vw] flex-col">
        <h2 className="flex items-center gap-2 px-5 pt-4 pb-3 text-[15px] font-semibold text-ink">
          <IconPlug size={16} />
          {t('mcp.title')}
        </h2>
        <div className="px-5">
          <AgentsPanel />
        </div>
        <div className="flex justify-end border-t border-line-soft px-5 py-3">
          <Button variant="primary" size="sm" data-mcp-done="" onClick={close}>
            {t('common.done')}
          </Button>
        </div>
      </div>
    </ModalDialog>
  );
}
