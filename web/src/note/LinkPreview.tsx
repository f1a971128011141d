// The card that previews the start of a linked note when its link is hovered for a moment
// in the rich view: the note's folder and name over a small drawing of its head. Heads come
// from the page's head cache (shared with the library), read again only when the note's
// modification time moved. Leaving the link, scrolling, a mouse button or a key hides it.
import { useEffect, useState, type RefObject } from 'react';
import { createPortal } from 'react-dom';

import { relName, relParent } from '../components/names';
import { NotePreview } from '../components/NotePreview';
import { useHeadStore } from '../library/headStore';
import { allNotes, useVaultStore, type NoteTab } from '../stores/vaultStore';
import { previewDelayMs, previewPlacement, previewTarget } from './linkPreview';

interface Card {
  rel: string;
  head: string;
  left: number;
  top: number;
}

export function LinkPreview({ page: pageRef, note, active }: { page: RefObject<HTMLElement | null>; note: NoteTab; active: boolean }) {
  const [card, setCard] = useState<Card | null>(null);
  const root = useVaultStore((state) => state.root);
  const shownRel = note.kind === 'vault' ? note.rel : null;

  useEffect(() => {
    const page = pageRef.current;
    if (!page || !active || shownRel === null) return;
    let timer: ReturnType<typeof setTimeout> | null = null;
    let hovered: Element | null = null;
    // Each hover counts; a head that arrives for an earlier one is not shown.
    let hover = 0;
    const hide = () => {
      if (timer !== null) clearTimeout(timer);
      timer = null;
      hovered = null;
      hover += 1;
      setCard(null);
    };
    const onOver = (event: MouseEvent) => {
      if (!(event.target instanceof Element)) return;
      const link = event.target.closest('a[href]');
      if (link === hovered) return;
      hide();
      if (!link || !page.contains(link) || !link.closest('.ProseMirror') || event.buttons !== 0) return;
      const nodes = allNotes(useVaultStore.getState().tree);
      const rel = previewTarget(
        link.getAttribute('href') ?? '',
        nodes.map((n) => n.rel),
        shownRel,
      );
      if (rel === null) return;
      hovered = link;
      const mine = hover;
      timer = setTimeout(() => {
        timer = null;
        const node = nodes.find((n) => n.rel === rel);
        if (!node) return;
        void useHeadStore
          .getState()
          .load([node])
          .then(() => {
            const entry = useHeadStore.getState().heads.get(rel);
            // A failed read leaves no entry: no card. Nor for a link that left the page.
            if (mine !== hover || !entry || !link.isConnected || !page.contains(link)) return;
            const box = link.getBoundingClientRect();
            setCard({ rel, head: entry.text, ...previewPlacement(box, { width: window.innerWidth, height: window.innerHeight }) });
          });
      }, previewDelayMs);
    };
    const onOut = (event: MouseEvent) => {
      if (hovered && !(event.relatedTarget instanceof Node && hovered.contains(event.relatedTarget))) hide();
    };
    page.addEventListener('mouseover', onOver);
    page.addEventListener('mouseout', onOut);
    page.addEventListener('mouseleave', hide);
    page.addEventListener('scroll', hide, { passive: true });
    window.addEventListener('mousedown', hide, true);
    window.addEventListener('keydown', hide, true);
    return () => {
      page.removeEventListener('mouseover', onOver);
      page.removeEventListener('mouseout', onOut);
      page.removeEventListener('mouseleave', hide);
      page.removeEventListener('scroll', hide);
      window.removeEventListener('mousedown', hide, true);
      window.removeEventListener('keydown', hide, true);
      hide();
    };
  }, [pageRef, active, shownRel]);

  if (!card) return null;
  const folder = relParent(card.rel);
  const name = relName(card.rel);
  return createPortal(
    <div data-link-preview={card.rel} className="link-preview" style={{ left: card.left, top: card.top }}>
      <div className="px-4 pt-3">
        {folder !== '' ? <div className="link-preview-path">{folder}</div> : null}
        <div className="truncate text-[13px] font-semibold text-ink">{name}</div>
      </div>
      <div className="px-4 pt-2">
        <NotePreview head={card.head} title={name} vaultRoot={root} />
      </div>
    </div>,
    document.body,
  );
}
