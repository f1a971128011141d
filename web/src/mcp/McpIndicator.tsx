// The status bar's plug button: whether agents can reach the vault now, named in its tooltip,
// and a click that opens the MCP dialog. It keeps the agents store polled while it is shown.
import { IconPlug } from '@tabler/icons-react';

import { Tooltip } from '../components/Tooltip';
import { connectionState, isAgentConnected, useMcpPolling, useMcpStore } from '../stores/mcpStore';
import { useUiStore } from '../stores/uiStore';
import { useText } from '../text';
import { indicatorLabel } from './agentLabels';

export function McpIndicator() {
  useMcpPolling();
  const t = useText();
  const status = useMcpStore((s) => s.status);
  const label = indicatorLabel(status, t);
  const connected = isAgentConnected(status);
  return (
    <Tooltip label={label} side="top">
      <button
        type="button"
        aria-label={label}
        data-mcp-indicator={connectionState(status)}
        onClick={() => {
          useUiStore.getState().setMcpOpen(true);
        }}
        className={`inline-flex h-6 w-6 items-center justify-center rounded transition-colors hover:bg-hover ${connected ? 'text-success' : 'text-faint hover:text-ink'}`}
      >
        <IconPlug size={14} />
      </button>
    </Tooltip>
  );
}
