// The note view's side of links: clicks on links anywhere in its page, the heading-reveal
// requests addressed to it, and the rewrites of its links after notes moved.
import type { Editor } from '@tiptap/core';
import { useEffect, useLayoutEffect, useRef, type RefObject } from 'react';

import { finishLoading } from '../editor/stagedLoad';
import type { NoteTab } from '../stores/vaultStore';
import { useTabsStore } from '../tabs/tabsStore';
import { followLink } from './followLink';
import { linkClickAction } from './linkClicks';
import { rewriteEditorLinks, rewriteMovedLinks } from './linkRewrites';
import { noteSaver } from './pageSaver';
import { revealHeading } from './reveal';

/** Follows a click on any link of the page, before the editor sees it. */
export function useLinkClicks(pageRef: RefObject<HTMLElement | null>, noteRef: RefObject<NoteTab>, notesRef: RefObject<readonly string[]>): void {
  useEffect(() => {
    const el = pageRef.current;
    if (!el) return;
    const onClick = (event: MouseEvent) => {
      if (event.button !== 0 || !(event.target instanceof Element)) return;
      const link = event.target.closest('a[href]');
      if (!link || !el.contains(link)) return;
      event.preventDefault();
      event.stopPropagation();
      const action = linkClickAction(link.getAttribute('href') ?? '', {
        note: noteRef.current,
        notes: notesRef.current,
        aside: event.ctrlKey || event.metaKey,
      });
      void followLink(action);
    };
    el.addEventListener('click', onClick, true);
    return () => {
      el.removeEventListener('click', onClick, true);
    };
  }, [pageRef, noteRef, notesRef]);
}

/**
 * Serves, once each and after the note is loaded, the requests to show one of its headings;
 * a heading the note does not have shows it from the top.
 */
export function useHeadingReveal(key: string, loaded: boolean, editor: Editor | null, pageRef: RefObject<HTMLElement | null>, savedScrollRef: RefObject<number>): void {
  const request = useTabsStore((state) => state.headingRevealReq);
  const mine = request !== null && request.key === key ? request : null;
  const served = useRef<number | null>(null);
  useEffect(() => {
    if (mine === null || !loaded || !editor || editor.isDestroyed || served.current === mine.nonce) return;
    served.current = mine.nonce;
    const el = pageRef.current;
    if (!el) return;
    finishLoading(editor);
    if (!revealHeading(editor, mine.heading, el)) {
      el.scrollTop = 0;
      savedScrollRef.current = 0;
    }
  }, [mine, loaded, editor, pageRef, savedScrollRef]);
}

export interface RewriteTarget {
  key: string;
  loaded: boolean;
  editor: Editor | null;
  /** Showing the Markdown source (the raw text is the note). */
  source: boolean;
  active: boolean;
  rawText: string;
  notes: readonly string[];
  /** The view re-reads the note from disk when it is next shown. */
  refreshLater: () => void;
  /** Takes the disk's text now (nothing unsaved stands in the way). */
  reread: () => void;
  /** An edit of the source view's whole text. */
  editSource: (text: string) => void;
}

/** Serves each link-rewrite request once, in the view that is shown. */
export function useLinkRewrites(target: RewriteTarget): void {
  const request = useTabsStore((state) => state.linkRewritesReq);
  // A request made before this view existed was for the views of that time.
  const served = useRef<number | null>(request?.nonce ?? null);
  const current = useRef(target);
  useLayoutEffect(() => {
    current.current = target;
  });
  useEffect(() => {
    if (request === null || served.current === request.nonce) return;
    served.current = request.nonce;
    const view = current.current;
    // Not loaded yet: the read to come gets the rewritten text from disk.
    if (!view.loaded) return;
    if (!view.active) {
      view.refreshLater();
      return;
    }
    // The back end has rewritten the note on disk already: with nothing unsaved here, its
    // text is taken as it is (a wiki link stays one) and nothing needs saving.
    if (noteSaver.canTakeOver(view.key)) {
      view.reread();
      return;
    }
    if (view.source) {
      const next = rewriteMovedLinks(view.rawText, request.rewrites, view.notes);
      if (next !== view.rawText) view.editSource(next);
      return;
    }
    const editor = view.editor;
    if (!editor || editor.isDestroyed) return;
    finishLoading(editor);
    rewriteEditorLinks(editor, request.rewrites);
  }, [request]);
}
