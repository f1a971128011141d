// The highlighter itself, in a module of its own that is only ever imported on demand: the first
// code block that needs colours loads it, with the two themes and no grammar; each grammar is
// loaded on first use, and requests made while one loads share that load. Regular expressions run
// on the JavaScript engine: the page's policy admits no WebAssembly compilation.
import { createHighlighterCore, type HighlighterCore, type LanguageRegistration } from 'shiki/core';
import { createJavaScriptRegexEngine } from 'shiki/engine/javascript';

type GrammarModule = Promise<{ default: LanguageRegistration[] }>;

const grammarModules: Record<string, () => GrammarModule> = {
  shellscript: () => import('@shikijs/langs/shellscript'),
  c: () => import('@shikijs/langs/c'),
  cpp: () => import('@shikijs/langs/cpp'),
  csharp: () => import('@shikijs/langs/csharp'),
  css: () => import('@shikijs/langs/css'),
  diff: () => import('@shikijs/langs/diff'),
  go: () => import('@shikijs/langs/go'),
  java: () => import('@shikijs/langs/java'),
  javascript: () => import('@shikijs/langs/javascript'),
  jsx: () => import('@shikijs/langs/jsx'),
  json: () => import('@shikijs/langs/json'),
  jsonc: () => import('@shikijs/langs/jsonc'),
  kotlin: () => import('@shikijs/langs/kotlin'),
  markdown: () => import('@shikijs/langs/markdown'),
  python: () => import('@shikijs/langs/python'),
  rust: () => import('@shikijs/langs/rust'),
  sql: () => import('@shikijs/langs/sql'),
  swift: () => import('@shikijs/langs/swift'),
  typescript: () => import('@shikijs/langs/typescript'),
  tsx: () => import('@shikijs/langs/tsx'),
  xml: () => import('@shikijs/langs/xml'),
  html: () => import('@shikijs/langs/html'),
  yaml: () => import('@shikijs/langs/yaml'),
  lua: () => import('@shikijs/langs/lua'),
  php: () => import('@shikijs/langs/php'),
  r: () => import('@shikijs/langs/r'),
  dart: () => import('@shikijs/langs/dart'),
  ruby: () => import('@shikijs/langs/ruby'),
  toml: () => import('@shikijs/langs/toml'),
  dockerfile: () => import('@shikijs/langs/dockerfile'),
};

export interface Token {
  /** Offset in the block's text. */
  from: number;
  to: number;
  style: string;
}

export interface Highlighted {
  tokens: Token[];
  /** The block's own colours in both themes, as custom properties. */
  blockStyle: string;
}

export interface CodeHighlighter {
  /** Resolves once the grammar is there; rejects when it cannot be loaded. */
  load(grammar: string): Promise<void>;
  loaded(grammar: string): boolean;
  highlight(code: string, grammar: string): Highlighted;
}

const styleText = (style: Record<string, string> | string | undefined): string =>
  typeof style === 'string' ? style : Object.entries(style ?? {}).map(([k, v]) => `${k}:${v}`).join(';');

export async function createCodeHighlighter(): Promise<CodeHighlighter> {
  const core: HighlighterCore = await createHighlighterCore({
    themes: [import('@shikijs/themes/github-light'), import('@shikijs/themes/github-dark')],
    langs: [],
    engine: createJavaScriptRegexEngine({ forgiving: true }),
  });
  const loads = new Map<string, Promise<void>>();
  const ready = new Set<string>();
  return {
    load(grammar) {
      const known = loads.get(grammar);
      if (known) return known;
      const module = grammarModules[grammar];
      const load = module
        ? module().then(async (m) => {
            await core.loadLanguage(m.default);
            ready.add(grammar);
          })
        : Promise.reject(new Error(`no grammar ${grammar}`));
      loads.set(grammar, load);
      return load;
    },
    loaded: (grammar) => ready.has(grammar),
    highlight(code, grammar) {
      const result = core.codeToTokens(code, { lang: grammar, themes: { light: 'github-light', dark: 'github-dark' }, defaultColor: false });
      const tokens: Token[] = [];
      for (const line of result.tokens) {
        for (const t of line) {
          if (t.content === '') continue;
          tokens.push({ from: t.offset, to: t.offset + t.content.length, style: styleText(t.htmlStyle) });
        }
      }
      return { tokens, blockStyle: typeof result.rootStyle === 'string' ? result.rootStyle : '' };
    },
  };
}
