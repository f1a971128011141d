// The headings a note link can point at: the "#" to "###" headings outside fenced code, as the
// plain text a reader sees.

/** A heading's text without its Markdown: images, link targets, marks and closing hashes. */
export function plainHeadingText(text: string): string {
  return text
    .replace(/!\[[^\]]*\]\([^)]*\)/g, '')
    .replace(/\[([^\]]*)\]\([^)]*\)/g, '$1')
    .replace(/\[\[([^\]|]*)\|([^\]]*)\]\]/g, '$2')
    .replace(/\[\[([^\]]*)\]\]/g, '$1')
    .replace(/\s+#+\s*$/, '')
    .replace(/`|\*\*\*|\*\*|~~/g, '')
    .replace(/(^|\W)__(.+?)__(?=\W|$)/gu, '$1$2')
    .replace(/(^|\W)_(.+?)_(?=\W|$)/gu, '$1$2')
    .replace(/\*/g, '')
    .replace(/\s+/g, ' ')
    .trim();
}

export function noteHeadings(markdown: string): string[] {
  const out: string[] = [];
  let inFence = false;
  for (const line of markdown.split(/\r?\n/)) {
    const start = line.trimStart();
    if (start.startsWith('```') || start.startsWith('~~~')) {
      inFence = !inFence;
      continue;
    }
    if (inFence) continue;
    const found = /^#{1,3}\s+(\S.*)$/.exec(line);
    if (!found) continue;
    const text = plainHeadingText(found[1] ?? '');
    if (text !== '') out.push(text);
  }
  return out;
}
