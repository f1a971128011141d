// Which link targets the editor accepts: relative paths (no scheme, not "//"), http, https and
// mailto (data URLs are for images, which are not links). The same check serves where links are read
// from Markdown or pasted HTML, where the toolbar's field sets one, and where notes are drawn for
// printing and export, so a script URL never becomes a clickable link.

const SCHEME = /^([A-Za-z][A-Za-z0-9+.-]*):/;
const linkSchemes = new Set(['http', 'https', 'mailto']);

/** The scheme of a target, lower-cased, or null when it has none. */
export function schemeOf(url: string): string | null {
  const found = SCHEME.exec(asBrowserReads(url));
  return found?.[1]?.toLowerCase() ?? null;
}

/** A target as the browser's URL reader sees it: tabs and line breaks dropped, leading blanks too. */
const asBrowserReads = (url: string): string => url.replace(/[\t\n\r]/g, '').replace(/^[\p{Cc} ]+/u, '');

export function isAllowedLink(url: string): boolean {
  const value = asBrowserReads(url);
  const scheme = schemeOf(value);
  if (scheme === null) return !value.startsWith('//') && !value.startsWith('\\\\');
  return linkSchemes.has(scheme);
}

export type LinkFieldResult = { kind: 'unset' } | { kind: 'set'; href: string } | { kind: 'refused'; scheme: string };

/**
 * What the toolbar's link field does with a value: nothing typed removes the link; a value with
 * a scheme is taken as it is when the scheme is allowed; one without gets "https://" in front.
 */
export function linkFieldValue(raw: string): LinkFieldResult {
  const value = raw.trim();
  if (value === '') return { kind: 'unset' };
  const scheme = schemeOf(value);
  const href = scheme === null ? `https://${value}` : value;
  if (scheme !== null && !isAllowedLink(href)) return { kind: 'refused', scheme: `${scheme}:` };
  return { kind: 'set', href };
}
