// The words the agents panel and the status bar's plug button use for the connection state:
// the panel's status line and the button's tooltip, which also names the connected clients.
import type { McpStatus } from '../api';
import { connectedClients, connectionState } from '../stores/mcpStore';
import type { TextParams } from '../text/lookup';

export type Translate = (key: string, params?: TextParams) => string;

/** The panel's status line (also the row's search keywords). */
export function serverStatusText(status: McpStatus | null, t: Translate): string {
  switch (connectionState(status)) {
    case 'server': {
      const port = status?.server.port ?? 0;
      const last = status?.server.activity?.lastClient ?? '';
      const on = t('mcp.status.serverOn', { port });
      return last === '' ? on : `${on} · ${t('mcp.status.lastUsed', { client: last })}`;
    }
    case 'stdio':
      return t('mcp.status.stdio', { client: connectedClients(status).join(', ') });
    case 'off':
      return t('mcp.status.off');
    case 'idle':
      return t('mcp.status.serverOff');
  }
}

/** The plug button's tooltip and accessible name. */
export function indicatorLabel(status: McpStatus | null, t: Translate): string {
  const clients = connectedClients(status).join(', ');
  switch (connectionState(status)) {
    case 'server': {
      const on = t('mcp.status.serverOn', { port: status?.server.port ?? 0 });
      return clients === '' ? on : `${on} · ${clients}`;
    }
    case 'stdio':
      return t('mcp.indicator.connected', { client: clients });
    case 'off':
      return t('mcp.status.off');
    case 'idle':
      return t('mcp.indicator.idle');
  }
}
