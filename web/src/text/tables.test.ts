// The two text tables against each other, against the list of keys the interface is built
// on, and against every literal key the page's source uses.

import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

import { en } from './en';
import { zhCN } from './zhCN';

// Every key by area, the area prefix left off.
const listedKeys: Record<string, string> = {
  common:
    'cancel, confirm, done, close, check, copied, copy, download, empty, external, newFolder, newNote, notes, save, search, settings, untitled',
  welcome: 'tagline, create, open, detail',
  sidebar:
    'search, resize, update.downloading, update.downloadingPercent, update.restarting, update.restart, update.toVersion',
  search:
    'title, placeholder, close, clear, allFolders, allTags, hint, save, unsave, saved, syntax.updated, syntax.today, syntax.stale, syntax.task, syntax.taskDone, syntax.words, empty, summary, summaryNotes, capped, more',
  palette:
    'aria, placeholder, openMarkdown, revealVault, recent, nothingFound, default, paper, paperTextured, basalt, tokyoTechno, earlyEmber, neonNoir, paragraphFocus, toggleFocus, toggleShortcutBar, openMcp, import, searchAll',
  tasks: 'title, allNotes, scope, none',
  projects:
    'viewList, addTo, newPlaceholder, addTask, agentWorking, claimStale, peek, peekTop, peekOpen, peekConflict, peekFailed, peekReload, key.peek, preview, changesHint, changesTitle, changesUnknown, changesNone, changesPruned, changesBefore, changesAfter, changesOpen, changesSkipped, subtasks, key.move, key.status, key.priority, key.open, key.add, claimStaleHint, copyBrief, briefCopied, captured, captureNone, capture, promote, source, viewBoard, add, noFolders, mark, showTasks, unmark, filterOpen, filterAll, noIssues, allDone, syntax, loadFailed, progress, notes, setStatus, status.todo, status.doing, status.done, status.canceled, priority.urgent, priority.high, priority.medium, priority.low, priority.none, stampCreated, stampDone, stampCanceled',
  settings:
    'subtitle, close, search, noResults, section.general, section.appearance, section.editor, section.export, section.shortcuts, section.updates, section.vault, agents.server, agents.advanced, searchResults, theme.mode, writing, vault.location, vault.import, vault.importDetail, vault.importRun, backup.detail, backup.folder, backup.suggested, backup.status, imageUpload.mode, imageUpload.modeDetail, about.more, about.open, about.show, about.whatsNewDetail, about.changelog, about.changelogDetail, about.website, about.feedback, about.feedbackDetail, language.app, about, editor, vaultNone, backup, backup.none, backup.choose, backup.use, backup.now, backup.running, backup.show, backup.off, backup.never, backup.last, backup.failed, appearance, theme, theme.system, theme.light, theme.dark, palette.light, palette.dark, toCycle, language, language.aria, language.en, language.zhCN, outlineSound, outlineSoundDetail, privacy, usageStats, usageStatsDetail, typewriter, typewriterDetail, paragraphFocus, paragraphFocusDetail, shortcut.paragraphFocus, shortcut.zoom, shortcut.zoomReset, typography, typography.size, typography.width, typography.widthDetail, typography.width.narrow, typography.width.medium, typography.width.wide, typography.leading, cursorAnimation, cursorAnimationDetail, imageUpload, pdf, pdf.paper, pdf.paperDetail, pdf.paper.system, pdf.paper.a4, pdf.paper.letter, pdf.paper.a5, pdf.margins, pdf.marginsDetail, pdf.margins.narrow, pdf.margins.normal, pdf.margins.wide, imageUpload.off, imageUpload.custom, imageUpload.commandLabel, imageUpload.commandPlaceholder, imageUpload.commandHint, imageUpload.verify, imageUpload.verifying, imageUpload.verified, imageUpload.saveFirst, vault, change, shortcuts, shortcut.palette, shortcut.newNote, shortcut.sidebar, shortcut.theme, shortcut.settings, shortcut.closeTab, shortcut.dailyNote, shortcut.openFile, shortcut.find, shortcut.search, shortcut.back, shortcut.moveUp, shortcut.moveDown, shortcut.split, shortcut.paneJump, shortcut.paneNext, shortcut.focus, shortcut.forward, updates, section.agents',
  toast:
    'backupFailed, latest, updateCheckFailed, updateDownloadFailed, updateInstallFailed, imageSaveFailed, imageUploadFailed, imageUploaded, imageUploadRetryFailed, imageUploadOff, imageCopied, imageSavedAs, mentionLinked, mentionLinkFailed, noteSaveFailed, markdownCopied, richCopied, noteExported, showInFinder, movedToTrash, linksRewritten.one, linksRewritten.other',
  theme: 'switch',
  paragraphFocus: 'on, off',
  zoom: 'level',
  focus: 'entered',
  updates:
    'available, downloading, ready, installing, checking, error, currentVersion, downloadAria, downloadingAria, restart, restarting',
  editor:
    'toggleSidebar, showRich, showSource, copyPath, noteActions, exportMarkdown, exportPdf, exportHtml, copyRich, copyMarkdown, deleteNote, emptyTitle, emptyDetail, missing, imageSource, imageSourceHint, image.view, image.resize, image.upload, image.open, image.copy, image.saveAs, noteTitle, placeholder, word, words, cursor, properties, backlinks, backlinkCount, backlinksCount, unlinkedMentions, unlinkedEmpty, linkMention, outline, outlineSection, outlineJump, wholeNote, linkToNote, noNotesMatch, closeTab, closeNote, closeTabMenu, closeOtherTabs, closeTabsToLeft, closeTabsToRight, copyCode, mermaidEmpty, mermaidRendering, mermaidError, pasteLink, setLink, bold, italic, underline, strikethrough, code, link',
  mcp: 'title, status.connectedTo, status.idle, status.off, status.waiting, access.title, access.hint, access.off, access.readOnly, access.readWrite, access.full, access.off.detail, access.readOnly.detail, access.readWrite.detail, access.full.detail, connect.title, connect.detail, connect.json, cli.title, cli.detail, cli.install, cli.remove, cli.installedAt, cli.notOnPath, status.serverOn, status.serverOff, status.lastUsed, status.stdio, server.connect, server.disconnect, connect.vscode, connect.other, connect.stdioNote, connect.desktop, connect.codex, token.title, token.detail, token.rotate, token.rotated, token.pending, noVault, indicator.connected, indicator.idle',
  code: 'selectBlock, collapse, expand, setLanguage',
  slash:
    'noteLink, today, tomorrow, yesterday, text, h1, h2, h3, bullet, numbered, task, taskDoing, taskCanceled, quote, callout, footnote, code, divider, table',
  split: 'openAside, close, splitPane, options, swap, switcher, openPanes, closePane',
  callout: 'note, tip, important, warning, caution',
  table:
    'rowAbove, rowBelow, columnLeft, columnRight, alignLeft, alignCenter, alignRight, deleteRow, deleteColumn, delete, addRow, addColumn',
  tree: 'aria, sortName, sortModified, empty, revealInFinder, rename, trash, moveSelected, trashSelected, movedMany, trashedMany, selectedCount',
  session: 'leftClosed, leftClosedMany, leftClosedHint',
  save: 'someone, merged, kept, keptHint, showHistory',
  changes: 'mark, title, after',
  activity:
    'read, look, edit, claim, move, delete, show, refused, other, status, statusDone, moments, minutes, hours, touchEdit, touchRead, follow, followHint, followOn, followOff, title, empty, changes, where',
  review: 'note, folder, title, hint, allSeen',
  history: 'title, empty, pickSnapshot, restore, confirmRestore, legendSnapshot, legendCurrent, count, byAgent',
  find: 'placeholder, replaceWith, position, noMatches, case, previous, next, replaceMode, replaceOne, replaceAll',
  pinned: 'title, add, remove',
  tags: 'title, aria, empty, notes, back',
  daily: 'new',
  templates: 'newFrom, save, reveal, name, saved',
  import:
    'title, hint, looking, none, notes, run, running, folder, folderHint, done, unresolved, show, app.obsidian, app.logseq, app.iaWriter, app.markdown',
  link: 'invalid',
  assets: 'title, cleanup, confirm, empty, loadFailed, hint, trashed',
  library: 'title, items, item, empty, open, newNoteHere, more, blank, moveTo, moveTitle, moveManyTitle, moveFilter, moveNone',
  whatsNew: 'title, range, all, done',
  graph:
    'title, aria, loadFailed, showIsolated, showAll, groupFolders, search, noMatches, counts, local, localEmpty, depth, openFull, localHidden',
  error: 'title, detail, reload',
};

// Texts the system adds beyond the listed ones: the "+" button's label, the notice of a note
// that could not be read into the rich editor, and the refusal of a link's scheme.
const addedKeys: string[] = ['editor.insert', 'editor.readFailed', 'editor.linkRefused'];
// The agents panel's setup tab for clients it has no text of their own for.
addedKeys.push('mcp.setup.other');
// The button of a picture on a web address, which loads only when the user asks.
addedKeys.push('editor.image.loadRemote');
// The export notice of a file whose pictures could not all be read, naming them.
addedKeys.push('toast.noteExportedMissingImages', 'toast.imagesNotRead');

const expectedKeys = [
  ...Object.entries(listedKeys).flatMap(([area, keys]) => keys.split(', ').map((key) => `${area}.${key}`)),
  ...addedKeys,
];

function placeholderNames(text: string): string[] {
  const names = [...text.matchAll(/\{\{(\w+)\}\}|\{(\w+)\}/g)].map((match) => match[1] ?? match[2] ?? '');
  return [...new Set(names)].sort();
}

const glyphs = (text: string): string => text.replace(/[^⌘⌥⇧⌃]/g, '');

describe('text tables', () => {
  it('hold exactly the listed keys, 595 of them plus the added ones', () => {
    expect(new Set(expectedKeys).size).toBe(595 + addedKeys.length);
    expect(Object.keys(en).sort()).toEqual([...expectedKeys].sort());
    expect(Object.keys(zhCN).sort()).toEqual([...expectedKeys].sort());
  });

  it('give every key the same placeholders and shortcut glyphs in both languages', () => {
    const zh: Record<string, string> = zhCN;
    for (const [key, text] of Object.entries(en)) {
      const other = zh[key] ?? '';
      expect(placeholderNames(other), key).toEqual(placeholderNames(text));
      expect(glyphs(other), key).toBe(glyphs(text));
    }
  });

  it('use only the parameter names the interface passes', () => {
    const known = new Set(
      'who count version name note title client time notes status done total query tool lines progress project when size error percent url line col path dir port command text minutes index folder from to links images'.split(
        ' ',
      ),
    );
    const used = new Set(Object.values(en).flatMap(placeholderNames));
    expect([...used].filter((name) => !known.has(name))).toEqual([]);
  });

  it('have a Chinese text for every key that is no copy of the English one', () => {
    const zh: Record<string, string> = zhCN;
    // Names and texts made only of placeholders, numbers or codes read the same in both.
    const same = Object.keys(en).filter((key) => zh[key] === en[key as keyof typeof en]);
    const allowed = new Set([
      'settings.language.en',
      'settings.language.zhCN',
      'settings.pdf.paper.a4',
      'settings.pdf.paper.a5',
      'settings.imageUpload.commandPlaceholder',
      'import.app.obsidian',
      'import.app.logseq',
      'import.app.iaWriter',
      'import.app.markdown',
      'whatsNew.range',
      'activity.status',
    ]);
    expect(same.filter((key) => !allowed.has(key))).toEqual([]);
  });

  it('name the file manager as the Linux desktop does, in both languages', () => {
    const foreign = /Finder|File Explorer|Windows Explorer|访达|资源管理器/;
    for (const table of [en, zhCN] as Record<string, string>[]) {
      expect(Object.entries(table).filter(([, value]) => foreign.test(value))).toEqual([]);
    }
    expect([en['tree.revealInFinder'], en['toast.showInFinder']]).toEqual(['Show in Files', 'Show in Files']);
    expect(zhCN['tree.revealInFinder']).toBe('在文件管理器中显示');
  });
});

// Literal keys in t('…'), uiText('…') and translate(x, '…') calls.
const usePattern = /\b(?:t|uiText)\(\s*['"`]([^'"`$]+)['"`]|\btranslate\([^,()]+,\s*['"`]([^'"`$]+)['"`]/g;

function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sourceFiles(path);
    return /\.(ts|tsx)$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });
}

describe('keys used in the source', () => {
  it('finds keys in the forms the code calls texts with', () => {
    const sample = "t('common.save'); uiText(\"toast.latest\", { a: 1 }); translate(language, 'error.title')";
    const found = [...sample.matchAll(usePattern)].map((match) => match[1] ?? match[2]);
    expect(found).toEqual(['common.save', 'toast.latest', 'error.title']);
  });

  it('exist in the tables', () => {
    const root = fileURLToPath(new URL('..', import.meta.url));
    const missing: string[] = [];
    for (const file of sourceFiles(root)) {
      const text = readFileSync(file, 'utf8');
      for (const match of text.matchAll(usePattern)) {
        const key = match[1] ?? match[2] ?? '';
        if (!Object.hasOwn(en, key)) missing.push(`${relative(root, file)}: ${key}`);
      }
    }
    expect(missing).toEqual([]);
  });
});
