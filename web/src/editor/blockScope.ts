// Keeping the reader linear in the note's length. The reader asks every block tokenizer, at every
// block start, where its block could start in the rest of the note (to cut the paragraph before
// it) and whether it starts here. Looking at the whole rest each time makes reading a long note
// quadratic, so each question looks only as far as its answer can matter: the paragraph being
// read (which ends at the first empty line at the latest), or the lines a task list can cover.
import type { MarkdownTokenizer } from '@tiptap/core';
import type { MarkedExtension } from 'marked';
import { ownTableLines } from './tableMarkdown';

/** The text a paragraph starting at src can cover: up to its first empty line. */
export function paragraphScope(src: string): string {
  const end = src.indexOf('\n\n');
  return end < 0 ? src : src.slice(0, end);
}

/** The first index where `re` (no g or y flag) matches inside the paragraph at src, else -1. */
export function startInParagraph(src: string, re: RegExp): number {
  const m = re.exec(paragraphScope(src));
  return m ? m.index : -1;
}

const TASK_ITEM = /^(\s*)([-+*])\s+\[([ xX])\]\s+(.*)$/;

/**
 * The part of src a task list starting here can take: it ends at the latest before the first
 * non-blank line that is neither indented nor an item. Null when the first non-blank line is no
 * task item, so no task list starts here.
 */
export function taskListScope(src: string): string | null {
  let at = 0;
  let first = true;
  while (at < src.length) {
    const nl = src.indexOf('\n', at);
    const end = nl < 0 ? src.length : nl;
    const line = src.slice(at, end);
    if (line.trim() !== '') {
      const item = TASK_ITEM.test(line);
      if (first && !item) return null;
      first = false;
      if (!item && !/^\s/.test(line)) return src.slice(0, at);
    }
    if (nl < 0) break;
    at = nl + 1;
  }
  return first ? null : src;
}

/** The task list tokenizer, given only the lines its list can cover. */
export function scopedTaskListTokenizer(base: MarkdownTokenizer): MarkdownTokenizer {
  return {
    ...base,
    tokenize(src, tokens, lexer) {
      const scope = taskListScope(src);
      return scope === null ? undefined : base.tokenize(scope, tokens, lexer);
    },
  };
}

/** The table tokenizer's start test looks at the two lines it needs, not the whole rest. */
export function scopedTableTokenizer(base: MarkdownTokenizer): MarkdownTokenizer {
  return {
    ...base,
    tokenize: (src, tokens, lexer) => ownTableLines(base.tokenize(src, tokens, lexer), src),
    start: (src: string) => {
      const lines = src.split('\n', 2);
      const sep = lines[1];
      if (sep === undefined) return -1;
      if (!/^[ \t|:]*-[ \t|:-]*$/.test(sep) || !sep.includes('|')) return -1;
      return lines[0]?.includes('|') ? 0 : -1;
    },
  };
}

/** A test that the block rule can start at src: when it fails, the rule cannot match there. */
const mayStart = (test: RegExp) => (src: string): false | undefined => (test.test(src) ? false : undefined);

/** The second line of src, where a table's delimiter row would be. */
function secondLine(src: string): string | null {
  const nl = src.indexOf('\n');
  if (nl < 0) return null;
  const end = src.indexOf('\n', nl + 1);
  return src.slice(nl + 1, end < 0 ? src.length : end);
}

/**
 * Cheap tests in front of the reader's own block rules. Some of those rules use features (back
 * references, large alternations) that a browser's regular-expression engine may run without
 * its fast path, where a rule anchored at the start still tries every position of the rest of
 * the note. Each test here is a condition the rule needs at the start; when it holds, the
 * rule itself decides (false hands over to it), otherwise nothing starts here.
 */
export function blockRuleGuards(): MarkedExtension {
  return {
    tokenizer: {
      code: mayStart(/^[ \t]/),
      fences: mayStart(/^ {0,3}[`~]/),
      heading: mayStart(/^ {0,3}#/),
      hr: mayStart(/^ {0,3}[-_*]/),
      blockquote: mayStart(/^ {0,3}>/),
      list: mayStart(/^ {0,3}(?:[*+-]|\d)/),
      html: mayStart(/^ {0,3}</),
      def: mayStart(/^ {0,3}\[/),
      table: (src) => (secondLine(src)?.includes('-') ? false : undefined),
      lheading: (src) => (/\n {0,3}(?:=+|-+)[ \t]*(?:\n|$)/.test(paragraphScope(src)) ? false : undefined),
    },
  };
}
