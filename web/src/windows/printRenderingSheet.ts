// The print page's style rules as a saved page carries them, with nothing in them pointing
// outside the file. The interface's font faces live in the page's own assets, which neither
// a saved page nor this page's scripts can read, so their rules are left out: the note's
// families keep their stacks, which go on to the reader's installed fonts (the note's own
// face where it is installed, else the system's monospace). Any other rule that names a file
// outside is left out as well, so the saved page never asks for one.

/** One rule of the page as read from its sheets. */
export interface SheetRule {
  text: string;
  /** An import rule: the sheet it names is outside the file. */
  imported?: boolean;
}

const URL_TOKEN = /url\(\s*(?:"((?:[^"\\]|\\.)*)"|'((?:[^'\\]|\\.)*)'|([^)"']*?))\s*\)/g;

/** The addresses named by url() in a rule, in order; a url() inside a quoted one is part of it. */
export function cssUrls(text: string): string[] {
  return [...text.matchAll(URL_TOKEN)].map((m) => (m[1] ?? m[2] ?? m[3] ?? '').trim());
}

/** Whether an address stays inside the document: a data URL or a fragment. */
export const insideFile = (url: string): boolean => /^data:/i.test(url.trim()) || url.trim().startsWith('#');

/** The rules a saved page can carry, joined with a line feed. */
export function selfContainedCss(rules: readonly SheetRule[]): string {
  return rules
    .filter((rule) => !rule.imported && cssUrls(rule.text).every(insideFile))
    .map((rule) => rule.text)
    .join('\n');
}
