// Which lines of a note lie in fenced code, wherever the fence stands (at the top, in a quote, in
// a list item), so the rewriting the reader does before it reads (task statuses, wiki links)
// never touches code, and the tabs of code inside list items survive the reader, which turns
// tabs there into spaces.

/** Stands for a tab of code inside a list item while the reader reads; a tab again in the code block. */
export const CODE_TAB = '\uE003';

interface Fence {
  char: string;
  length: number;
  quotes: number;
  /** Columns of container indentation before the code of each line. */
  indent: number;
  /** Whether the fence sits in a list item (where the reader turns tabs into spaces). */
  inItem: boolean;
}

const OPEN = /^((?:[ \t]*>)*)([ \t]*)((?:(?:[-+*]|\d{1,9}[.)])[ \t]+)*)(`{3,}|~{3,})(.*)$/;
const QUOTES = /^(?:[ \t]*>)*/;

const columns = (text: string): number => {
  let col = 0;
  for (const c of text) col = c === '\t' ? col + 4 - (col % 4) : col + 1;
  return col;
};

export interface CodeLine {
  line: string;
  /** The line is a fence line or inside a fence. */
  code: boolean;
  /** For a line inside a fence (not its fence lines): that fence. */
  body: Fence | null;
}

/** The lines of a text (line ends kept), each told whether it is code. */
export function codeLines(text: string): CodeLine[] {
  const out: CodeLine[] = [];
  let fence: Fence | null = null;
  for (const line of text.split(/(?<=\n)/)) {
    const content = line.replace(/\r?\n$/, '');
    if (fence) {
      const quotes = (QUOTES.exec(content)?.[0].match(/>/g) ?? []).length;
      // A quote that ends ends the fence in it.
      if (quotes < fence.quotes) fence = null;
      else {
        const rest = content.replace(QUOTES, '');
        const close = new RegExp(`^[ \\t]*${fence.char === '`' ? '`' : '~'}{${String(fence.length)},}[ \\t]*$`);
        if (close.test(rest)) {
          fence = null;
          out.push({ line, code: true, body: null });
        } else out.push({ line, code: true, body: fence });
        continue;
      }
    }
    const open = OPEN.exec(content);
    const marker = open?.[4];
    if (open && marker && !(marker.startsWith('`') && (open[5] ?? '').includes('`'))) {
      const lead = `${open[1] ?? ''}${open[2] ?? ''}${open[3] ?? ''}`;
      fence = {
        char: marker[0] ?? '`',
        length: marker.length,
        quotes: (open[1]?.match(/>/g) ?? []).length,
        indent: columns(lead),
        inItem: (open[3] ?? '') !== '' || columns(open[2] ?? '') >= 2,
      };
      out.push({ line, code: true, body: null });
      continue;
    }
    out.push({ line, code: false, body: null });
  }
  return out;
}

/** Applies `rewrite` to every run of lines outside fenced code; code lines stay as they are. */
export function outsideCode(text: string, rewrite: (chunk: string) => string): string {
  if (!text.includes('```') && !text.includes('~~~')) return rewrite(text);
  let out = '';
  let chunk = '';
  for (const { line, code } of codeLines(text)) {
    if (!code) {
      chunk += line;
      continue;
    }
    if (chunk) out += rewrite(chunk);
    chunk = '';
    out += line;
  }
  return chunk ? out + rewrite(chunk) : out;
}

/**
 * The text with every tab in the code of fences inside list items stood in for by `CODE_TAB`,
 * past the indentation that places the line in its item.
 */
export function guardCodeTabs(text: string): string {
  if (!text.includes('\t') || (!text.includes('```') && !text.includes('~~~'))) return text;
  let out = '';
  for (const { line, body } of codeLines(text)) {
    if (!body?.inItem || !line.includes('\t')) {
      out += line;
      continue;
    }
    // Keep the container indentation; the tabs after it are code.
    let col = 0;
    let at = 0;
    while (at < line.length && col < body.indent && (line[at] === ' ' || line[at] === '\t' || line[at] === '>')) {
      col = line[at] === '\t' ? col + 4 - (col % 4) : col + 1;
      at += 1;
    }
    out += line.slice(0, at) + line.slice(at).replaceAll('\t', CODE_TAB);
  }
  return out;
}
