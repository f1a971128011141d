// The ready-made setup texts the agents panel offers for each agent client: shell command
// lines for the command-line clients, JSON for the clients configured by file, and the bare
// address and header for anything else. Users paste these straight into a terminal, so every
// value that goes into a command line is quoted for a POSIX shell: a program path holding a
// space, "$", a backtick or a quote arrives as one argument, byte for byte, and runs nothing.
// JSON texts are built by the JSON serialiser and so escape exactly once.

export type SetupId = 'claude' | 'codex' | 'gemini' | 'json' | 'vscode' | 'desktop' | 'other';

export interface SetupEntry {
  id: SetupId;
  text: string;
}

/** Shown in place of the token until the server has first been started (`mcp.token.pending`). */
export const pendingTokenText = '<connect first to create a token>';

// Characters no POSIX shell gives a meaning to ("=" is left out: a first word holding it would
// be an assignment); a word with anything else is quoted.
const plainWord = /^[A-Za-z0-9_@%+:,./-]+$/;

/** One shell word that stands for `value` exactly: unchanged when it is plain, else in single
 *  quotes with every single quote written as '\''. */
export function shellQuote(value: string): string {
  if (plainWord.test(value)) return value;
  return `'${value.replaceAll("'", `'\\''`)}'`;
}

export const mcpAddress = (port: number): string => `http://127.0.0.1:${String(port)}/mcp`;

/** How a command line starts the program: the word tamsel when the launcher is installed,
 *  else the executable's path as one shell word. */
export function launcherCommand(executable: string, installed: boolean): string {
  return installed ? 'tamsel' : shellQuote(executable);
}

/** The Claude Code line for an agent that starts the program itself over stdio. */
export function claudeStdioCommand(executable: string, installed: boolean): string {
  return `claude mcp add tamsel -- ${launcherCommand(executable, installed)} mcp`;
}

/** What a client that only runs commands should run. */
export function stdioCommand(executable: string, installed: boolean): string {
  return `${launcherCommand(executable, installed)} mcp`;
}

const json = (value: unknown): string => JSON.stringify(value, null, 2);

/**
 * The setup entries in tab order. `token` is the server's token, or empty before the server
 * has first run (the pending text stands in for it then). The panel calls this once with the
 * real token for copying and once with a masked one for the screen.
 */
export function setupTexts(executable: string, installed: boolean, port: number, token: string): SetupEntry[] {
  const address = mcpAddress(port);
  const header = `Bearer ${token === '' ? pendingTokenText : token}`;
  const authorization = shellQuote(`Authorization: ${header}`);
  const program = launcherCommand(executable, installed);
  const desktopCommand = installed ? 'tamsel' : executable;
  return [
    { id: 'claude', text: `claude mcp add tamsel --transport http ${address} --header ${authorization}` },
    { id: 'codex', text: `codex mcp add tamsel -- ${program} mcp` },
    { id: 'gemini', text: `gemini mcp add --transport http --header ${authorization} tamsel ${address}` },
    { id: 'json', text: json({ mcpServers: { tamsel: { url: address, headers: { Authorization: header } } } }) },
    { id: 'vscode', text: json({ servers: { tamsel: { type: 'http', url: address, headers: { Authorization: header } } } }) },
    { id: 'desktop', text: json({ mcpServers: { tamsel: { command: desktopCommand, args: ['mcp'] } } }) },
    { id: 'other', text: `${address}\nAuthorization: ${header}` },
  ];
}

/** The token as shown on screen: one bullet per character (nothing while it is empty); the
 *  back end's tokens are ASCII. */
export function maskToken(token: string): string {
  return '•'.repeat(token.length);
}

/** The entry with `id`, or the first one when none has it. */
export function chosenEntry(entries: readonly SetupEntry[], id: string): SetupEntry | undefined {
  return entries.find((e) => e.id === id) ?? entries[0];
}
