// The view of one open note tab: its title (which renames the file), the read-only
// properties of its front matter, the rich editor or the Markdown source editor, the status
// line and, for vault notes, the mentions footer. Edits go to the page's note saver; the view
// re-reads the note when the window gains focus or notes changed on disk, and marks for 15 s
// the blocks an agent changed.
import type { Editor } from '@tiptap/core';
import { TextSelection } from '@tiptap/pm/state';
import { lazy, Suspense, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';

import { NoteChanges } from '../activity/NoteChanges';
import { api, onPageEvent, trackUsage } from '../api';
import { notify, showError } from '../components/toast';
import { caretPosition } from '../editor/caret';
import { brokenLinksKey, changeMarksKey } from '../editor/decorations';
import { loadMarkdown, writeMarkdown } from '../editor/markdown';
import { EditorTools } from '../editor/EditorTools';
import type { ImageSaving } from '../editor/imagePaste';
import { RichEditor } from '../editor/RichEditor';
import { finishLoading, loadMarkdownInStages } from '../editor/stagedLoad';
import { useUiStore } from '../stores/uiStore';
import { allNotes, useVaultStore, type NoteTab } from '../stores/vaultStore';
import { registerOpening } from '../tabs/crashRecovery';
import { tabFolder } from '../tabs/tabs';
import { useTabsStore } from '../tabs/tabsStore';
import { useLanguageStore, useText } from '../text';
import { blockSignatures, changedBlocks } from './changedBlocks';
import { LinkPreview } from './LinkPreview';
import { BacklinkCountButton, MentionsFooter, showBacklinks, useMentions } from './Mentions';
import { NoteTitle, PropertiesPanel, StatusLine } from './NoteParts';
import { countWords, keepLineEnds, noteKey, noteTitle, parseProperties, splitFrontMatter, type Property } from './noteText';
import { RestoreStopped } from './history';
import { HistoryButton, NoteTools } from './NoteTools';
import { noteSaver } from './pageSaver';
import { revealText } from './reveal';
import type { SaverView } from './savePipeline';
import { useHeadingReveal, useLinkClicks, useLinkRewrites } from './useNoteLinks';

const MarkdownSourceEditor = lazy(() => import('../source/MarkdownSourceEditor'));

export const changeMarkMs = 15_000;
/** An editor not ready for the note set yet is asked again this often, this many times. */
const brokenRetryMs = 50;
const brokenRetries = 20;

interface CaretPlace {
  index: number;
  text: string;
  offset: number;
}

function caretPlace(editor: Editor): CaretPlace {
  const { doc, selection } = editor.state;
  const index = selection.$head.index(0);
  const block = doc.maybeChild(index);
  const start = selection.$head.depth > 0 ? selection.$head.before(1) + 1 : 0;
  return { index, text: block?.textContent ?? '', offset: Math.max(0, selection.head - start) };
}

function restoreCaret(editor: Editor, place: CaretPlace): void {
  const { doc } = editor.state;
  if (doc.childCount === 0) return;
  let best = -1;
  doc.forEach((node, _offset, index) => {
    if (node.textContent === place.text && (best === -1 || Math.abs(index - place.index) < Math.abs(best - place.index))) best = index;
  });
  const index = best === -1 ? Math.min(place.index, doc.childCount - 1) : best;
  let pos = 0;
  for (let i = 0; i < index; i += 1) pos += doc.child(i).nodeSize;
  const size = doc.child(index).nodeSize;
  const target = Math.min(pos + 1 + place.offset, pos + size - 1);
  const tr = editor.state.tr.setSelection(TextSelection.near(doc.resolve(Math.max(0, target))));
  editor.view.dispatch(tr.setMeta('addToHistory', false));
}

/**
 * The status line with the caret of the rich editor. The caret is read at most once a frame
 * and only here, so typing re-renders this line and not the pane. It is read once the frame
 * that shows the change is drawn (a task after it), so the frame of a keystroke never waits
 * for the count of the lines before the caret.
 */
function RichStatusLine({ editor, words, missing, focusMode, history }: { editor: Editor | null; words: number; missing: boolean; focusMode: boolean; history: ReactNode }) {
  const [caret, setCaret] = useState<{ line: number; col: number } | null>(null);
  useEffect(() => {
    if (!editor) return;
    let frame: number | null = null;
    let task: ReturnType<typeof setTimeout> | null = null;
    const ask = () => {
      if (frame !== null || task !== null) return;
      frame = requestAnimationFrame(() => {
        frame = null;
        task = setTimeout(() => {
          task = null;
          if (!editor.isDestroyed) setCaret(caretPosition(editor.state));
        }, 0);
      });
    };
    editor.on('selectionUpdate', ask);
    editor.on('update', ask);
    return () => {
      editor.off('selectionUpdate', ask);
      editor.off('update', ask);
      if (frame !== null) cancelAnimationFrame(frame);
      if (task !== null) clearTimeout(task);
    };
  }, [editor]);
  return (
    <StatusLine words={words} caret={editor ? caret : null} missing={missing} focusMode={focusMode}>
      {history}
    </StatusLine>
  );
}

export interface NoteViewProps {
  tab: NoteTab;
  active: boolean;
}

export function NoteView({ tab, active }: NoteViewProps) {
  const t = useText();
  const key = noteKey(tab);
  const root = useVaultStore((state) => state.root);
  const tree = useVaultStore((state) => state.tree);
  const source = useUiStore((state) => state.markdownSource);
  const focusMode = useUiStore((state) => state.focusMode);
  const language = useLanguageStore((state) => state.language);
  const notes = useMemo(() => allNotes(tree).map((node) => node.rel), [tree]);
  const vaultRoot = tabFolder(tab, root);

  const [editor, setEditor] = useState<Editor | null>(null);
  const [missing, setMissing] = useState(false);
  const [loaded, setLoaded] = useState(false);
  const [rawText, setRawText] = useState('');
  const [properties, setProperties] = useState<Property[]>([]);
  const [words, setWords] = useState(0);
  // The note could not be read into the rich editor: it is shown as Markdown, and the rich
  // editor, whose document is not the note, never speaks for it.
  const [unreadable, setUnreadable] = useState(false);
  const unreadableRef = useRef(false);
  const asSource = source || unreadable;

  // A new note asks for its title to be focused; the empty editor then leaves the caret there.
  const titleReq = useTabsStore((state) => state.titleFocusReq);
  const titleNonce = titleReq !== null && titleReq.key === key ? titleReq.nonce : null;
  const titleWanted = useRef(false);
  useLayoutEffect(() => {
    if (titleNonce !== null) titleWanted.current = true;
  }, [titleNonce]);
  // The editor is the costliest part of the view to make: a view that opens for its title
  // shows the title, focused, in its first frame, and makes the editor in the next.
  const [editorDue, setEditorDue] = useState(titleNonce === null);
  useEffect(() => {
    if (editorDue) return;
    const frame = requestAnimationFrame(() => {
      setEditorDue(true);
    });
    return () => {
      cancelAnimationFrame(frame);
    };
  }, [editorDue]);

  const noteRef = useRef(tab);
  const keyRef = useRef(key);
  const loadedKey = useRef('');
  const frontmatter = useRef('');
  const swapping = useRef(false);
  const loadedIn = useRef<Editor | null>(null);
  const refreshWhenActive = useRef(false);
  const markTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const notesRef = useRef(notes);
  const sourceRef = useRef(source);
  const activeRef = useRef(active);
  const languageRef = useRef(language);
  // The page scrolls inside the view; a hidden view forgets its position, so the last one
  // seen while active is kept and put back when the view shows again.
  const pageRef = useRef<HTMLDivElement>(null);
  const savedScroll = useRef(0);
  useLayoutEffect(() => {
    if (active && pageRef.current) pageRef.current.scrollTop = savedScroll.current;
  }, [active]);

  // A request to show this note from its top (the tags dialog sends one) is served once,
  // after the note is loaded.
  const scrollReq = useTabsStore((state) => state.scrollTopReq);
  const scrollNonce = scrollReq !== null && scrollReq.key === key ? scrollReq.nonce : null;
  const servedScroll = useRef<number | null>(null);
  useEffect(() => {
    if (scrollNonce === null || !loaded || servedScroll.current === scrollNonce) return;
    servedScroll.current = scrollNonce;
    if (pageRef.current) pageRef.current.scrollTop = 0;
    savedScroll.current = 0;
  }, [scrollNonce, loaded]);

  // A request to bring a line into view (the search panel and the palette send them) is
  // served once, after the note is loaded whole.
  const revealReq = useTabsStore((state) => state.revealReq);
  const reveal = revealReq !== null && revealReq.key === key ? revealReq : null;
  const servedReveal = useRef<number | null>(null);
  useEffect(() => {
    if (reveal === null || !loaded || !editor || editor.isDestroyed || servedReveal.current === reveal.nonce) return;
    servedReveal.current = reveal.nonce;
    finishLoading(editor);
    const page = pageRef.current;
    if (page) revealText(editor, reveal.text, page);
  }, [reveal, loaded, editor]);
  useHeadingReveal(key, loaded, editor, pageRef, savedScroll);
  useLinkClicks(pageRef, noteRef, notesRef);
  const mentions = useMentions(tab.kind === 'vault' && !missing && loaded ? tab.rel : null, active);
  useLayoutEffect(() => {
    notesRef.current = notes;
    sourceRef.current = asSource;
    unreadableRef.current = unreadable;
    activeRef.current = active;
    languageRef.current = language;
  });

  // Puts a full text into the view without it counting as an edit; a note being opened shows
  // its first screenful at once and gets the rest in the next tasks.
  const showText = useCallback(
    (text: string, keepCaret: boolean, staged = false) => {
      const split = splitFrontMatter(text);
      frontmatter.current = split.frontmatter;
      setRawText(text);
      setProperties(parseProperties(split.frontmatter));
      setWords(countWords(split.body, languageRef.current));
      if (!editor || editor.isDestroyed) return;
      const place = keepCaret ? caretPlace(editor) : null;
      const scroll = pageRef.current?.scrollTop ?? 0;
      const failed = () => {
        unreadableRef.current = true;
        sourceRef.current = true;
        setUnreadable(true);
        notify(t('editor.readFailed'));
      };
      swapping.current = true;
      try {
        if (staged) loadMarkdownInStages(editor, split.body, notesRef.current, { onFail: failed });
        else loadMarkdown(editor, split.body, notesRef.current);
        if (place) restoreCaret(editor, place);
        if (unreadableRef.current) {
          unreadableRef.current = false;
          sourceRef.current = useUiStore.getState().markdownSource;
          setUnreadable(false);
        }
      } catch {
        failed();
      } finally {
        swapping.current = false;
      }
      if (keepCaret && pageRef.current) pageRef.current.scrollTop = scroll;
    },
    [editor, t],
  );

  const markChanges = useCallback(
    (before: string[], by: string | null, beforeText: string, afterText: string) => {
      if (!editor || editor.isDestroyed || noteRef.current.kind !== 'vault') return;
      const blocks = changedBlocks(before, blockSignatures(editor.state.doc));
      if (blocks.length === 0) return;
      const mark = { rel: noteRef.current.rel, by, before: beforeText, after: afterText, at: Date.now() };
      const label = t('changes.mark', { who: by ?? t('save.someone') });
      editor.view.dispatch(editor.state.tr.setMeta(changeMarksKey, { add: { blocks, mark, label } }).setMeta('addToHistory', false));
      if (markTimer.current) clearTimeout(markTimer.current);
      markTimer.current = setTimeout(() => {
        if (!editor.isDestroyed) editor.view.dispatch(editor.state.tr.setMeta(changeMarksKey, { clear: true }));
      }, changeMarkMs);
    },
    [editor, t],
  );

  const clearMarks = useCallback(() => {
    if (markTimer.current) clearTimeout(markTimer.current);
    if (editor && !editor.isDestroyed) editor.view.dispatch(editor.state.tr.setMeta(changeMarksKey, { clear: true }));
  }, [editor]);

  // The saver's hooks into this view: a merged text is taken over with the caret kept.
  const saverView = useMemo<SaverView>(
    () => ({
      applyMerged: (text, by, ownText) => {
        if (sourceRef.current || !editor || editor.isDestroyed) {
          showText(text, false);
          return true;
        }
        const before = blockSignatures(editor.state.doc);
        showText(text, true);
        markChanges(before, by, ownText, text);
        return true;
      },
    }),
    [editor, showText, markChanges],
  );

  useEffect(() => {
    noteSaver.attach(key, saverView);
    return () => {
      noteSaver.detach(key, saverView);
    };
  }, [key, saverView]);

  // The view stays with its tab when the note is renamed or moved (the pane area keys views
  // by tab, not by path), so a new key of a loaded note is the same note under a new path:
  // its unsaved text and base went with it in the saver, the editor keeps its text, caret,
  // scroll position and undo history, and nothing is re-read. Before the next paint, so
  // that an edit right after already goes to the new path.
  useLayoutEffect(() => {
    const previous = loadedKey.current;
    if (previous === '' || previous === key) return;
    noteSaver.move(previous, tab);
    noteRef.current = tab;
    keyRef.current = key;
    loadedKey.current = key;
    // eslint-disable-next-line react-hooks/exhaustive-deps -- follows the key only
  }, [key]);

  // Loading whenever the shown note changes. A new view asks for its first note while its
  // editor is still being made.
  const firstRead = useRef<{ key: string; read: Promise<string> } | null>(null);
  useEffect(() => {
    const readNote = () => (tab.kind === 'vault' ? api.readNote(tab.rel) : api.readExternalNote(tab.path));
    if (!editor) {
      if (loadedKey.current === '' && firstRead.current?.key !== key) {
        const read = readNote();
        read.catch(() => undefined);
        firstRead.current = { key, read };
      }
      return;
    }
    if (loadedKey.current === key && loadedIn.current === editor) return;
    const early = firstRead.current;
    firstRead.current = null;
    const previous = loadedKey.current;
    noteRef.current = tab;
    keyRef.current = key;
    if (previous !== '' && previous !== key) {
      noteSaver.capture(previous);
      void noteSaver.close(previous);
    }
    setMissing(false);
    clearMarks();
    const opening = registerOpening(root, key);
    const read = early?.key === key ? early.read : readNote();
    let live = true;
    Promise.all([read, opening.ready])
      .then(([disk]) => {
        if (!live || keyRef.current !== key) {
          opening.drop();
          return;
        }
        const text = noteSaver.open(tab, disk);
        loadedKey.current = key;
        loadedIn.current = editor;
        showText(text, false, true);
        if (pageRef.current) pageRef.current.scrollTop = 0;
        savedScroll.current = 0;
        setLoaded(true);
        opening.settle();
        if (splitFrontMatter(text).body === '' && activeRef.current && !titleWanted.current) {
          editor.commands.focus('start');
        }
      })
      .catch(() => {
        opening.drop();
        if (!live) return;
        setMissing(true);
        setLoaded(false);
      });
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- loads once per note and editor
  }, [key, editor]);

  // Links to notes the tree does not hold are drawn broken; the set follows the tree's notes
  // (not its order or dates, which change with every save). An outside note's relative links
  // point beside it, not into the vault, so it gets none.
  const vaultNote = tab.kind === 'vault';
  const noteSet = useMemo(() => notes.map((rel) => rel.toLowerCase()).sort().join('\n'), [notes]);
  useEffect(() => {
    if (!vaultNote) return;
    const rels = new Set(noteSet.split('\n'));
    let timer: ReturnType<typeof setTimeout> | null = null;
    let retries = 0;
    const send = () => {
      timer = null;
      if (editor && !editor.isDestroyed) {
        editor.view.dispatch(editor.state.tr.setMeta(brokenLinksKey, rels).setMeta('addToHistory', false));
      } else if (retries < brokenRetries) {
        retries += 1;
        timer = setTimeout(send, brokenRetryMs);
      }
    };
    send();
    return () => {
      if (timer !== null) clearTimeout(timer);
    };
  }, [noteSet, editor, vaultNote]);

  // The view goes: its unsaved text is written.
  useEffect(
    () => () => {
      const last = loadedKey.current;
      if (last === '') return;
      noteSaver.capture(last);
      void noteSaver.close(last);
    },
    [],
  );

  // `always` takes the disk's text over even when it equals the text the view started from
  // (a restore may write back exactly that, an empty snapshot for instance).
  const reloadIfChanged = useCallback(async (always = false) => {
    const shownKey = keyRef.current;
    const note = noteRef.current;
    if (!editor || editor.isDestroyed || loadedKey.current !== shownKey || !noteSaver.canTakeOver(shownKey)) return;
    try {
      const disk = note.kind === 'vault' ? await api.readNote(note.rel) : await api.readExternalNote(note.path);
      if (keyRef.current !== shownKey || !noteSaver.canTakeOver(shownKey)) return;
      const old = noteSaver.base(shownKey);
      if (old === null || (disk === old && !always)) return;
      let agent: string | null = null;
      if (note.kind === 'vault') agent = await api.recentAgentWrite(note.rel).catch(() => null);
      const gone = () => editor.isDestroyed;
      if (keyRef.current !== shownKey || !noteSaver.canTakeOver(shownKey) || gone()) return;
      finishLoading(editor);
      const before = blockSignatures(editor.state.doc);
      noteSaver.rebase(shownKey, disk);
      showText(disk, true);
      if (agent) markChanges(before, agent, old, disk);
    } catch {
      // A re-read made only to follow the disk fails silently.
    }
  }, [editor, showText, markChanges]);

  useEffect(() => {
    const ask = () => {
      if (activeRef.current) void reloadIfChanged();
      else refreshWhenActive.current = true;
    };
    window.addEventListener('focus', ask);
    const stop = onPageEvent('tamsel-agent-notes-changed', ask);
    return () => {
      window.removeEventListener('focus', ask);
      stop();
    };
  }, [reloadIfChanged]);

  useEffect(() => {
    if (active && refreshWhenActive.current) {
      refreshWhenActive.current = false;
      void reloadIfChanged();
    }
  }, [active, reloadIfChanged]);

  // Switching between the rich and the source view keeps front matter and body in step.
  const shownSource = useRef(source);
  useEffect(() => {
    if (shownSource.current === source || !editor || editor.isDestroyed) return;
    shownSource.current = source;
    // An unreadable note is shown as Markdown either way; its text is the disk's, not the editor's.
    if (unreadableRef.current) return;
    if (source) {
      const body = writeMarkdown(editor);
      setRawText(frontmatter.current + body);
      setWords(countWords(body, languageRef.current));
    } else {
      showText(rawText, false);
    }
  }, [source, editor, rawText, showText]);

  // Pasted images go to the vault's assets, or beside an outside note.
  const imageSaving = useMemo<ImageSaving>(
    () => ({
      save: (data, extension) => (tab.kind === 'vault' ? api.saveImageAsset(data, extension) : api.saveExternalImage(tab.path, data, extension)),
      failed: (message) => {
        showError(message || t('toast.imageSaveFailed'));
      },
    }),
    [tab, t],
  );

  const onRichChange = useCallback(
    (changed: Editor) => {
      // Only the editor the note was loaded into speaks for it: an editor made anew (another
      // vault root) is empty until its own load, and its changes must never become the note.
      if (swapping.current || unreadableRef.current || loadedKey.current !== keyRef.current || loadedIn.current !== changed) return;
      noteSaver.edit(keyRef.current, () => {
        const body = writeMarkdown(changed);
        setWords(countWords(body, languageRef.current));
        return frontmatter.current + body;
      });
    },
    [],
  );

  const onSourceChange = useCallback((text: string) => {
    if (loadedKey.current !== keyRef.current) return;
    const split = splitFrontMatter(text);
    const kept = keepLineEnds(split.frontmatter, frontmatter.current);
    frontmatter.current = kept;
    setRawText(kept + split.body);
    setProperties(parseProperties(kept));
    setWords(countWords(split.body, languageRef.current));
    noteSaver.edit(keyRef.current, () => kept + split.body);
  }, []);

  useLinkRewrites({
    key,
    loaded,
    editor,
    source: asSource,
    active,
    rawText,
    notes,
    refreshLater: () => {
      refreshWhenActive.current = true;
    },
    reread: () => void reloadIfChanged(),
    editSource: onSourceChange,
  });

  // The editor is about to go (a new vault root): its text is taken while it can be.
  const onReady = useCallback((made: Editor) => {
    setEditor((old) => {
      if (old && old !== made) noteSaver.capture(keyRef.current);
      return made;
    });
    // The editor keeps its caret while the focus is elsewhere (the tree during a rename or a
    // move, the title). The page's text selection left with the focus, and a click back onto
    // the very place of the caret changes nothing the editor would write back, so keys would
    // type nowhere: gaining the focus without a selection inside, it puts its own back.
    made.on('focus', () => {
      const dom = made.view.dom;
      const selection = dom.ownerDocument.getSelection();
      if (!selection || selection.rangeCount === 0 || !dom.contains(selection.anchorNode)) made.view.focus();
    });
  }, []);

  // The note actions of the tab header act on the shown view only.
  useEffect(() => {
    if (!active) return;
    return onPageEvent('tamsel:note-action', ({ action }) => {
      const note = noteRef.current;
      const shownKey = keyRef.current;
      const full = () => (sourceRef.current || !editor ? rawText : frontmatter.current + writeMarkdown(editor));
      const run = async () => {
        if (action === 'copy') {
          await navigator.clipboard.writeText(full());
          notify(t('toast.markdownCopied'));
        } else if (action === 'export') {
          const text = full();
          const path = note.kind === 'vault' ? await api.exportNote(note.rel, text) : await api.exportExternalNote(note.path, text);
          if (path !== null) {
            notify(t('toast.noteExported'), {
              description: path,
              action: {
                label: t('toast.showInFinder'),
                onClick: () => {
                  api.revealExport(path).catch(showError);
                },
              },
            });
          }
        } else if (action === 'delete') {
          // The last text is written first, so the deleted note's history holds it.
          await noteSaver.flush(shownKey);
          const store = useVaultStore.getState();
          if (note.kind === 'vault') await store.deleteEntry(note.rel);
          else await store.deleteExternalNote(note.path);
        } else {
          const kinds = { 'print-pdf': ['export_pdf', 'pdf'], 'export-html': ['export_html', 'html'], 'copy-rich': ['export_copy', 'clipboard'] } as const;
          const [usage, kind] = kinds[action];
          trackUsage(usage);
          const body = splitFrontMatter(full()).body;
          const folder = tabFolder(note, root);
          await api.startPrintExport(body, folder, noteTitle(note), kind);
        }
      };
      run().catch(showError);
    });
  }, [active, editor, rawText, root, t]);

  // A history restore and a template save write the unsaved text first; a restore stops while
  // it cannot be written, so that the restore never drops it.
  const flushCurrent = useCallback(async () => {
    const shownKey = keyRef.current;
    await noteSaver.flush(shownKey);
    if (!noteSaver.canTakeOver(shownKey)) throw new RestoreStopped();
  }, []);
  const handleRestored = useCallback(async () => {
    await reloadIfChanged(true);
  }, [reloadIfChanged]);
  const fullText = useCallback(() => (sourceRef.current || !editor ? rawText : frontmatter.current + writeMarkdown(editor)), [editor, rawText]);

  const commitTitle = useCallback(async (name: string) => {
    const from = keyRef.current;
    const note = noteRef.current;
    await noteSaver.flush(from);
    // The store carries the note's unsaved text and this view over to the new path.
    const store = useVaultStore.getState();
    if (note.kind === 'vault') await store.renameEntry(note.rel, name);
    else await store.renameExternalNote(note.path, name);
  }, []);

  return (
    <div
      ref={pageRef}
      data-note-view={key}
      className="page-scroll"
      onScroll={(event) => {
        if (activeRef.current) savedScroll.current = event.currentTarget.scrollTop;
      }}
    >
      <div className="note-page pb-24">
      {missing ? (
        <h1 className="text-muted">{t('editor.missing')}</h1>
      ) : (
        <NoteTitle key={key} title={noteTitle(tab)} focusNonce={titleNonce} onCommit={(name) => void commitTitle(name)} />
      )}
      {tab.kind === 'vault' ? <BacklinkCountButton count={mentions.backlinks.reduce((sum, item) => sum + item.count, 0)} onPress={() => { showBacklinks(mentions); }} /> : null}
      {!asSource && !missing ? <PropertiesPanel properties={properties} /> : null}
      <div hidden={missing || asSource} className="relative">
        {editorDue ? <RichEditor vaultRoot={vaultRoot} notes={notes} onReady={onReady} onChange={onRichChange} imageSaving={imageSaving} noteFolder={tab.kind === 'vault' ? tab.rel.slice(0, Math.max(0, tab.rel.lastIndexOf('/'))) : ''} /> : null}
        <EditorTools editor={editor} shown={active && !asSource && !missing} rel={tab.kind === 'vault' ? tab.rel : null} />
      </div>
      {asSource && !missing && loaded ? (
        <Suspense fallback={null}>
          <MarkdownSourceEditor value={rawText} onChange={onSourceChange} />
        </Suspense>
      ) : null}
      {active ? (
        <RichStatusLine
          editor={asSource ? null : editor}
          words={words}
          missing={missing}
          focusMode={focusMode}
          history={tab.kind === 'vault' && !missing ? <HistoryButton rel={tab.rel} hidden={words === 0} /> : null}
        />
      ) : null}
      <NoteTools
        editor={editor}
        page={pageRef}
        rel={tab.kind === 'vault' ? tab.rel : null}
        title={noteTitle(tab)}
        active={active}
        rich={!asSource && loaded}
        missing={missing}
        flushCurrent={flushCurrent}
        onRestored={handleRestored}
        fullText={fullText}
      />
      {tab.kind === 'vault' && !missing && loaded ? <MentionsFooter rel={tab.rel} active={active} mentions={mentions} /> : null}
      {!asSource ? <LinkPreview page={pageRef} note={tab} active={active} /> : null}
      {tab.kind === 'vault' ? <NoteChanges rel={tab.rel} /> : null}
      </div>
    </div>
  );
}

export default NoteView;
