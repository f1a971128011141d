// Escaping of the Markdown writer: what a text, a line start, a heading's end or a code block's
// fence must look like so that reading the written note back gives the same document. Text is
// escaped with backslashes only where a character would otherwise start syntax; everything else
// is written as typed, so notes stay readable for other programs.

/** Characters that always open or close inline syntax. */
const ALWAYS = /[\\`*_[\]~$]/g;

/** Backslash escapes of one text run outside code (inline syntax only). */
export function escapeText(text: string): string {
  return (
    text
      .replace(ALWAYS, '\\$&')
      // "++" opens underline; a single "+" is plain text.
      .replace(/\+{2,}/g, (run) => run.replace(/\+/g, '\\+'))
      // "&name;" / "&#12;" would be read as a character reference.
      .replace(/&(?=#?[A-Za-z0-9]+;)/g, '\\&')
      // "<" before a letter, "/", "!" or "?" would be read as HTML or an autolink.
      .replace(/<(?=[A-Za-z/!?])/g, '\\<')
      // A line break inside a text run (from "&#10;") is a character, not the end of a line.
      .replace(/\n/g, '&#10;')
  );
}

const DELIMITER_ROW = /^\|?[ \t]*:?-+:?[ \t]*(?:\|[ \t]*:?-+:?[ \t]*)*\|?[ \t]*$/;

/** One written line of a text block made safe at its start: no list, heading, quote, rule… */
export function escapeLineStart(line: string): string {
  // Leading blanks are dropped by every reader, and four of them would make the line code: the
  // first is written as a character reference, so what was typed stays.
  const blank = /^[ \t]/.exec(line);
  if (blank) return `${blank[0] === ' ' ? '&#32;' : '&#9;'}${line.slice(1)}`;
  const l = line;
  if (/^#{1,6}(?=[ \t]|$)/.test(l)) return `\\${l}`;
  if (l.startsWith('>')) return `\\${l}`;
  if (/^[-+](?=[ \t]|$)/.test(l)) return `\\${l}`;
  if (/^(?:-[ \t]*)+$/.test(l) || /^=+[ \t]*$/.test(l)) return `\\${l}`;
  if (l.includes('-') && DELIMITER_ROW.test(l)) return `\\${l}`;
  const ordered = /^(\d{1,9})([.)])(?=[ \t]|$)/.exec(l);
  if (ordered) return `${ordered[1] ?? ''}\\${l.slice((ordered[1] ?? '').length)}`;
  return l;
}

/** Raw HTML keeps its own line breaks; they are carried as this mark past the line escaping. */
export const RAW_BREAK = '\uE001';

/** A text block's written inline content with every line start escaped. */
export function escapeBlockLines(rendered: string): string {
  return rendered
    .split('\n')
    .map(escapeLineStart)
    .join('\n')
    .replaceAll(RAW_BREAK, '\n');
}

/** A heading's text: a trailing run of "#" would be read as the closing sequence. */
export function escapeHeadingText(rendered: string): string {
  const text = escapeLineStart(rendered.replace(/\n/g, ' ')).replaceAll(RAW_BREAK, '\n');
  return text.replace(/(^|[ \t])(#+[ \t]*)$/, '$1\\$2');
}

/** The fence of a code block: longer than any backtick run in the code (tildes if the info needs it). */
export function codeFence(code: string, info: string): string {
  let longest = 0;
  for (const m of code.matchAll(/`+/g)) longest = Math.max(longest, m[0].length);
  if (info.includes('`')) {
    let tildes = 0;
    for (const m of code.matchAll(/~+/g)) tildes = Math.max(tildes, m[0].length);
    return '~'.repeat(Math.max(3, tildes + 1));
  }
  return '`'.repeat(Math.max(3, longest + 1));
}

function balancedParens(s: string): boolean {
  let depth = 0;
  for (const c of s) {
    if (c === '(') depth++;
    else if (c === ')' && --depth < 0) return false;
  }
  return depth === 0;
}

/** A link or image destination that reads back as exactly this href. */
export function linkDestination(href: string): string {
  const escaped = href.replace(/\\/g, '\\\\').replace(/&(?=#?[A-Za-z0-9]+;)/g, '\\&');
  if (href === '' || /[\s<>]/.test(href)) return `<${escaped.replace(/[<>]/g, '\\$&').replace(/\n/g, '%0A')}>`;
  return balancedParens(href) ? escaped : escaped.replace(/[()]/g, '\\$&');
}

/** A link or image title in double quotes. */
export function linkTitle(title: string): string {
  return `"${title.replace(/[\\"]/g, '\\$&')}"`;
}
