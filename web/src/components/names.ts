// Small text helpers over web addresses and note paths.

/** The host of a web address without a leading "www." label; the text itself when it is
 *  not an address. */
export function hostOf(text: string): string {
  try {
    const host = new URL(text).hostname;
    if (host === '') return text;
    return host.startsWith('www.') ? host.slice(4) : host;
  } catch {
    return text;
  }
}

/** The last segment of a `rel` without ".md". */
export function relName(rel: string): string {
  const last = rel.slice(rel.lastIndexOf('/') + 1);
  return last.endsWith('.md') ? last.slice(0, -3) : last;
}

/** The part of a `rel` before its last "/", or "" at the top. */
export function relParent(rel: string): string {
  const at = rel.lastIndexOf('/');
  return at < 0 ? '' : rel.slice(0, at);
}
