// Which brand icon stands for an agent: the first pattern that matches the lower-cased name
// wins, so the more specific names ("claude code") come before the general ones ("claude").

export type AgentIconId =
  | 'claudecode'
  | 'claude'
  | 'geminicli'
  | 'codex'
  | 'openai'
  | 'gemini'
  | 'cursor'
  | 'githubcopilot'
  | 'windsurf'
  | 'cline'
  | 'qwen'
  | 'deepseek'
  | 'kimi'
  | 'grok'
  | 'devin'
  | 'opencode'
  | 'amp'
  | 'mistral'
  | 'zhipu'
  | 'kiro'
  | 'trae'
  | 'pi'
  | 'roocode'
  | 'kilocode'
  | 'qoder'
  | 'codebuddy'
  | 'junie'
  | 'goose'
  | 'openhands'
  | 'lmstudio'
  | 'manus'
  | 'cherrystudio'
  | 'n8n'
  | 'dify'
  | 'coze'
  | 'lobehub';

// "As a word": no letter a–z right before or after.
const agentPatterns: readonly (readonly [RegExp, AgentIconId])[] = [
  [/claude[-_ ]?code/, 'claudecode'],
  [/claude/, 'claude'],
  [/gemini[-_ ]?cli/, 'geminicli'],
  [/codex/, 'codex'],
  [/openai|chatgpt|gpt/, 'openai'],
  [/gemini/, 'gemini'],
  [/cursor/, 'cursor'],
  [/copilot/, 'githubcopilot'],
  [/windsurf|codeium/, 'windsurf'],
  [/cline/, 'cline'],
  [/qwen/, 'qwen'],
  [/deepseek/, 'deepseek'],
  [/kimi|moonshot/, 'kimi'],
  [/grok/, 'grok'],
  [/devin/, 'devin'],
  [/opencode/, 'opencode'],
  [/(?<![a-z])amp(?![a-z])/, 'amp'],
  [/mistral|vibe/, 'mistral'],
  [/glm|zhipu|z\.?ai/, 'zhipu'],
  [/kiro/, 'kiro'],
  [/trae/, 'trae'],
  [/(?<![a-z])pi(?![a-z])/, 'pi'],
  [/roo[-_ ]?code|(?<![a-z])roo(?![a-z])/, 'roocode'],
  [/kilo/, 'kilocode'],
  [/qoder/, 'qoder'],
  [/codebuddy|code[-_ ]buddy/, 'codebuddy'],
  [/junie/, 'junie'],
  [/goose/, 'goose'],
  [/openhands|open[-_ ]hands/, 'openhands'],
  [/lm[-_ ]?studio/, 'lmstudio'],
  [/manus/, 'manus'],
  [/cherry/, 'cherrystudio'],
  [/n8n/, 'n8n'],
  [/(?<![a-z])dify/, 'dify'],
  [/coze/, 'coze'],
  [/(?<![a-z])lobe/, 'lobehub'],
  [/visual studio code|vscode/, 'githubcopilot'],
];

/** Icons drawn in their own colours; the others take the current text colour. */
export const colouredAgentIcons: ReadonlySet<AgentIconId> = new Set<AgentIconId>([
  'claude',
  'codex',
  'gemini',
  'qwen',
  'deepseek',
  'kimi',
  'devin',
  'amp',
  'mistral',
  'zhipu',
  'kiro',
  'trae',
  'claudecode',
  'geminicli',
  'qoder',
  'codebuddy',
  'junie',
  'openhands',
  'cherrystudio',
  'n8n',
  'dify',
  'lobehub',
]);

export function agentIconId(name: string): AgentIconId | null {
  const lower = name.toLowerCase();
  for (const [pattern, id] of agentPatterns) {
    if (pattern.test(lower)) return id;
  }
  return null;
}

/** The letter an unknown agent's square shows: its first letter or digit in any script,
 *  upper-cased, or "?". */
export function agentInitial(name: string): string {
  const found = /[\p{L}\p{N}]/u.exec(name);
  return found ? found[0].toUpperCase() : '?';
}
