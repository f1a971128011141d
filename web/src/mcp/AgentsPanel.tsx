// The agents panel: the local server's state and its switch, the vault's access level, the
// setup texts for the agent clients (shown with the token masked, copied with the real one),
// the token's regeneration and the command-line launcher. The settings window shows it as
// its Agents section and the main window inside the MCP dialog; both read the agents store,
// which this panel keeps polled while it is shown.
import { IconChevronDown } from '@tabler/icons-react';
import { useState } from 'react';

import type { CliAccess } from '../api';
import { CopyButton } from '../components/CopyButton';
import { Button } from '../components/Button';
import { notify, showError } from '../components/toast';
import { Tooltip } from '../components/Tooltip';
import { SettingBlock, SettingRow, SettingsGroup } from '../settings/rows';
import { accessLevels, isAgentConnected, useMcpPolling, useMcpStore } from '../stores/mcpStore';
import { useText } from '../text';
import { serverStatusText } from './agentLabels';
import { chosenEntry, claudeStdioCommand, maskToken, setupTexts, stdioCommand, type SetupId } from './setupTexts';

type Text = ReturnType<typeof useText>;

/** The tab labels: the clients' own names, and a text for the rest. */
const tabLabels: Record<SetupId, (t: Text) => string> = {
  claude: () => 'Claude Code',
  codex: () => 'Codex CLI',
  gemini: () => 'Gemini CLI',
  json: () => 'Cursor',
  vscode: () => 'VS Code',
  desktop: () => 'Claude Desktop',
  other: (t) => t('mcp.setup.other'),
};

/** The tabs that also offer the stdio line for Claude Code. */
const withStdioLine: ReadonlySet<SetupId> = new Set(['claude', 'gemini', 'json', 'vscode']);

/** The last segment of a path split at "/" or "\". */
function folderName(path: string): string {
  const parts = path.split(/[/\\]/).filter((p) => p !== '');
  return parts.at(-1) ?? path;
}

/** The folder holding a file: its path up to the last "/" or "\". */
function folderOf(path: string): string {
  const at = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  if (at < 0) return path;
  return at === 0 ? path.slice(0, 1) : path.slice(0, at);
}

export function AgentsPanel() {
  useMcpPolling();
  const t = useText();
  const status = useMcpStore((s) => s.status);
  const [busy, setBusy] = useState(false);
  const [tab, setTab] = useState<string>('claude');

  if (status === null || status.vaultPath === null) {
    return <p className="px-1 py-2 text-[13px] text-muted">{t('mcp.noVault')}</p>;
  }

  const store = useMcpStore.getState();
  const run = (action: () => Promise<unknown>) => {
    setBusy(true);
    action()
      .catch(showError)
      .finally(() => {
        setBusy(false);
      });
  };

  const { server } = status;
  const connected = isAgentConnected(status);
  const statusText = serverStatusText(status, t);

  const installed = status.installedAt !== null;
  const copied = setupTexts(status.executable, installed, server.port, server.token);
  const shown = setupTexts(status.executable, installed, server.port, maskToken(server.token));
  const entry = chosenEntry(shown, tab);
  const copyEntry = entry === undefined ? undefined : chosenEntry(copied, entry.id);
  const folder = folderName(status.vaultPath);

  const hints: Partial<Record<SetupId, string>> = {
    json: t('mcp.connect.json'),
    vscode: t('mcp.connect.vscode'),
    codex: t('mcp.connect.codex'),
    desktop: t('mcp.connect.desktop'),
    other: t('mcp.connect.other', { command: stdioCommand(status.executable, installed) }),
  };

  return (
    <div data-agents-panel="">
      <SettingsGroup title={t('settings.agents.server')} keywords="mcp server connect 连接 服务">
        <SettingRow
          label={
            <span className="flex items-center gap-2">
              <span
                aria-hidden
                data-agent-dot={connected ? 'on' : 'off'}
                className={`inline-block h-2 w-2 shrink-0 rounded-full ${connected ? 'bg-success' : 'bg-faint'}`}
              />
              <span role="status" data-mcp-status="">
                {statusText}
              </span>
            </span>
          }
          keywords={statusText}
          control={
            <Button
              variant="outline"
              size="sm"
              data-mcp-server=""
              disabled={busy}
              onClick={() => {
                run(() => store.setServer(!server.running));
              }}
            >
              {server.running ? t('mcp.server.disconnect') : t('mcp.server.connect')}
            </Button>
          }
        />
      </SettingsGroup>

      <SettingsGroup title={t('mcp.access.title')} hint={t('mcp.access.hint')} keywords="access permission read write 权限 读写">
        <SettingRow
          label={
            <Tooltip label={status.vaultPath} side="top">
              <span data-vault-folder="">{folder}</span>
            </Tooltip>
          }
          hint={t(`mcp.access.${status.access}.detail`)}
          keywords={folder}
          control={
            <span className="relative inline-flex items-center">
              <select
                data-mcp-access=""
                aria-label={t('mcp.access.title')}
                value={status.access}
                disabled={busy}
                onChange={(event) => {
                  const level = event.target.value as CliAccess;
                  run(() => store.setAccess(level));
                }}
                // Drawn by the page, not the toolkit, so it follows the dark palettes too.
                className="h-7 appearance-none rounded-md border border-line bg-bg pr-7 pl-2.5 text-[12.5px] text-ink disabled:opacity-50"
              >
                {accessLevels.map((level) => (
                  <option key={level} value={level}>
                    {t(`mcp.access.${level}`)}
                  </option>
                ))}
              </select>
              <IconChevronDown aria-hidden size={13} className="pointer-events-none absolute right-2 text-muted" />
            </span>
          }
        />
      </SettingsGroup>

      <SettingsGroup title={t('mcp.connect.title')} hint={t('mcp.connect.detail')} keywords="claude codex cursor gemini setup 接入">
        <SettingBlock label={t('mcp.connect.title')} keywords="claude codex cursor gemini setup">
          <div role="tablist" aria-label={t('mcp.connect.title')} className="mb-2 flex flex-wrap gap-1.5">
            {shown.map((e) => (
              <button
                key={e.id}
                type="button"
                role="tab"
                data-setup-tab={e.id}
                aria-selected={e.id === entry?.id}
                onClick={() => {
                  setTab(e.id);
                }}
                className={`h-7 rounded-full px-3 text-[12.5px] ${
                  e.id === entry?.id ? 'bg-ink text-paper' : 'border border-line text-muted hover:bg-hover hover:text-ink'
                }`}
              >
                {tabLabels[e.id](t)}
              </button>
            ))}
          </div>
          {entry !== undefined && (
            <>
              <div className="relative" role="tabpanel">
                <pre
                  data-setup-text={entry.id}
                  className="max-h-[132px] overflow-auto rounded-md border border-line bg-sunken py-2 pr-10 pl-3 font-mono text-[12px] leading-relaxed break-all whitespace-pre-wrap text-ink"
                >
                  {entry.text}
                </pre>
                <div className="absolute top-1 right-1" data-setup-copy="">
                  <CopyButton value={copyEntry?.text ?? ''} side="left" />
                </div>
              </div>
              {hints[entry.id] !== undefined && <p className="mt-2 text-[12px] text-muted">{hints[entry.id]}</p>}
              {withStdioLine.has(entry.id) && (
                <p className="mt-2 text-[12px] text-muted">
                  {t('mcp.connect.stdioNote')}{' '}
                  <code data-stdio-line="" className="font-mono text-[11.5px] break-all text-ink">
                    {claudeStdioCommand(status.executable, installed)}
                  </code>
                </p>
              )}
            </>
          )}
        </SettingBlock>
      </SettingsGroup>

      <SettingsGroup title={t('settings.agents.advanced')} keywords="token cli command line 令牌 命令行">
        <SettingRow
          label={t('mcp.token.title')}
          hint={t('mcp.token.detail')}
          control={
            <Button
              variant="outline"
              size="sm"
              data-mcp-rotate=""
              disabled={busy || server.token === ''}
              onClick={() => {
                run(async () => {
                  await store.rotateToken();
                  notify(t('mcp.token.rotated'));
                });
              }}
            >
              {t('mcp.token.rotate')}
            </Button>
          }
        />
        <SettingRow
          label={t('mcp.cli.title')}
          hint={status.installedAt === null ? t('mcp.cli.detail') : t('mcp.cli.installedAt', { path: status.installedAt })}
          control={
            <Button
              variant="outline"
              size="sm"
              data-mcp-cli={installed ? 'remove' : 'install'}
              disabled={busy}
              onClick={() => {
                run(async () => {
                  if (installed) {
                    await store.uninstall();
                    return;
                  }
                  const answer = await store.install();
                  if (!answer.onPath) notify(t('mcp.cli.notOnPath', { dir: folderOf(answer.path) }));
                });
              }}
            >
              {installed ? t('mcp.cli.remove') : t('mcp.cli.install')}
            </Button>
          }
        />
      </SettingsGroup>
    </div>
  );
}
