// What a click on a link inside a note's page does, decided without touching anything: web
// and mail addresses go to the system's browser; in an outside note every other link is
// resolved by the back end beside that file; in a vault note the link names a note, which
// is opened (created first when the vault has none by that path, or, for a day path of a
// real date, opened as that day's note). Ctrl or Cmd opens the note beside; a "#fragment"
// asks the opened note to show that heading.
import type { NoteTab } from '../stores/vaultStore';
import { decodeNoteHref } from '../editor/links';

export type LinkAction =
  | { kind: 'none' }
  | { kind: 'web'; url: string }
  | { kind: 'outside'; path: string; href: string }
  | { kind: 'daily'; date: Date }
  | { kind: 'note'; rel: string; create: boolean; aside: boolean; heading: string | null };

export interface LinkClickContext {
  /** The note whose page holds the link. */
  note: NoteTab;
  /** The rels of the vault's notes. */
  notes: readonly string[];
  /** Ctrl or Cmd was held. */
  aside: boolean;
}

const WEB = /^(?:https?:\/\/|mailto:)/i;
const DAY = /^journal\/(\d{4})-(\d{2})-(\d{2})\.md$/i;

/** The calendar day a day-note path names, or null when it is no day path or no real date. */
export function dayOfPath(rel: string): Date | null {
  const found = DAY.exec(rel);
  if (!found) return null;
  const [y, m, d] = [Number(found[1]), Number(found[2]), Number(found[3])];
  const date = new Date(y, m - 1, d);
  // new Date(2025, 1, 30) is the 2nd of March: a date that rolled over is no date.
  if (date.getFullYear() !== y || date.getMonth() !== m - 1 || date.getDate() !== d) return null;
  return date;
}

/** The heading an href's "#fragment" names, URI-decoded where it can be; null without one. */
export function hrefHeading(href: string): string | null {
  const hash = href.indexOf('#');
  if (hash < 0) return null;
  const raw = href.slice(hash + 1);
  if (raw === '') return null;
  try {
    return decodeURIComponent(raw);
  } catch {
    return raw;
  }
}

export function linkClickAction(href: string, context: LinkClickContext): LinkAction {
  const value = href.trim();
  if (WEB.test(value)) return { kind: 'web', url: value };
  if (context.note.kind === 'external') return { kind: 'outside', path: context.note.path, href };
  const target = decodeNoteHref(value);
  if (target === null) return { kind: 'none' };
  const wanted = target.toLowerCase();
  const existing = context.notes.find((rel) => rel.toLowerCase() === wanted);
  if (existing === undefined) {
    const day = dayOfPath(target);
    if (day) return { kind: 'daily', date: day };
  }
  return { kind: 'note', rel: existing ?? target, create: existing === undefined, aside: context.aside, heading: hrefHeading(value) };
}
