// Stand-in English table: only the keys the page start, the vault store and the shared
// components use until the full tables arrive.
export const en: Record<string, string> = {
  'common.untitled': 'Untitled',
  'common.copy': 'Copy',
  'common.copied': 'Copied',
  'error.title': 'Something went wrong',
  'error.detail': 'Tamsel hit an unexpected error. Your notes are safe on disk — reloading usually fixes it.',
  'error.reload': 'Reload',
  'focus.entered': 'Focus mode on · ⌘⇧F to exit',
  'paragraphFocus.on': 'Paragraph focus on · ⌘⇧P to turn off',
  'paragraphFocus.off': 'Paragraph focus off',
  'zoom.level': 'Text size {{percent}}%',
  'toast.backupFailed': 'Backup failed',
  'toast.movedToTrash': 'Moved to Trash',
  'toast.linksRewritten.one': 'Updated links in 1 note',
  'toast.linksRewritten.other': 'Updated links in {{count}} notes',
  'toast.richCopied': 'Copied as rich text',
  'toast.noteExported': 'Note exported',
  'toast.showInFinder': 'Show in Finder',
  'tree.movedMany': 'Moved {count} items',
  'tree.trashedMany': 'Moved {count} items to the Trash',
};
