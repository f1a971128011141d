// The languages a code block can carry: the list the language menu and the block menu offer,
// and the grammar each language text is highlighted with. Every grammar is its own lazily
// loaded module, so a note only loads the grammars its blocks use.

export interface CodeLanguage {
  id: string;
  /** Shown in menus; plain text has none. */
  name: string | null;
}

export const codeLanguages: readonly CodeLanguage[] = [
  { id: 'bash', name: 'Bash' },
  { id: 'c', name: 'C' },
  { id: 'cpp', name: 'C++' },
  { id: 'csharp', name: 'C#' },
  { id: 'css', name: 'CSS' },
  { id: 'dart', name: 'Dart' },
  { id: 'diff', name: 'Diff' },
  { id: 'dockerfile', name: 'Dockerfile' },
  { id: 'go', name: 'Go' },
  { id: 'html', name: 'HTML' },
  { id: 'java', name: 'Java' },
  { id: 'javascript', name: 'JavaScript' },
  { id: 'json', name: 'JSON' },
  { id: 'kotlin', name: 'Kotlin' },
  { id: 'lua', name: 'Lua' },
  { id: 'markdown', name: 'Markdown' },
  { id: 'php', name: 'PHP' },
  { id: 'plaintext', name: null },
  { id: 'python', name: 'Python' },
  { id: 'r', name: 'R' },
  { id: 'ruby', name: 'Ruby' },
  { id: 'rust', name: 'Rust' },
  { id: 'sql', name: 'SQL' },
  { id: 'swift', name: 'Swift' },
  { id: 'toml', name: 'TOML' },
  { id: 'typescript', name: 'TypeScript' },
  { id: 'xml', name: 'XML' },
  { id: 'yaml', name: 'YAML' },
];

/** The languages the block menu offers a code block for: every highlighted one and diagrams. */
export const menuLanguages: readonly { id: string; name: string }[] = [
  ...codeLanguages.flatMap((l) => (l.name === null ? [] : [{ id: l.id, name: l.name }])),
  { id: 'mermaid', name: 'Mermaid' },
];

const aliasTable: Record<string, string> = {
  shellscript: 'bash sh shell zsh',
  c: 'c h',
  cpp: 'cpp cc c++ h++ hh hpp hxx cxx',
  csharp: 'csharp cs c#',
  css: 'css',
  diff: 'diff patch',
  go: 'go golang',
  java: 'java jsp',
  javascript: 'javascript js mjs cjs',
  jsx: 'jsx',
  json: 'json',
  jsonc: 'jsonc',
  kotlin: 'kotlin kt kts',
  markdown: 'markdown md mkdown mkd',
  plaintext: 'plaintext text txt',
  python: 'python py gyp ipython',
  rust: 'rust rs',
  sql: 'sql',
  swift: 'swift',
  typescript: 'typescript ts mts cts',
  tsx: 'tsx',
  xml: 'xml rss atom xjb xsd xsl plist wsf',
  html: 'html xhtml svg',
  yaml: 'yaml yml',
  lua: 'lua',
  php: 'php',
  r: 'r',
  dart: 'dart',
  ruby: 'ruby rb',
  toml: 'toml',
  dockerfile: 'dockerfile docker',
};

/** Language text (trimmed, lower-cased) → grammar. */
export const languageAliases: ReadonlyMap<string, string> = new Map(
  Object.entries(aliasTable).flatMap(([grammar, texts]) => texts.split(' ').map((text) => [text, grammar] as const)),
);

/** The grammar that colours a block, or null for plain text and unknown languages. */
export function grammarOf(language: string | null | undefined): string | null {
  if (!language) return null;
  const grammar = languageAliases.get(language.trim().toLowerCase()) ?? null;
  return grammar === 'plaintext' ? null : grammar;
}

export const isMermaid = (language: unknown): boolean => typeof language === 'string' && language.trim().toLowerCase() === 'mermaid';
