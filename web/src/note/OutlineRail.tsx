// The outline rail at the right edge of the note's page: one tick per H1–H3 heading, the active
// one drawn long; hovering or focusing a tick spreads the ticks around it, shows the heading in
// a card and, with the outline sound on, ticks audibly.
import { useEffect, useState, type RefObject } from 'react';
import { createPortal } from 'react-dom';

import { useVaultStore } from '../stores/vaultStore';
import { useText } from '../text';
import { hoverTick, railRight, tickHeight, type OutlineItem } from './outline';
import { playTick } from './tickSound';

export interface OutlineRailProps {
  items: readonly OutlineItem[];
  activeKey: string | null;
  onSelect: (index: number) => void;
  /** The page the rail stands beside. */
  page: RefObject<HTMLElement | null>;
}

interface Place {
  right: number;
  middle: number;
  windowHeight: number;
}

function usePlace(page: RefObject<HTMLElement | null>): Place | null {
  const [place, setPlace] = useState<Place | null>(null);
  useEffect(() => {
    const el = page.current;
    if (!el) return;
    const measure = () => {
      const box = el.getBoundingClientRect();
      setPlace({ right: window.innerWidth - box.right + railRight(box.width), middle: box.top + box.height / 2, windowHeight: window.innerHeight });
    };
    measure();
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    observer?.observe(el);
    window.addEventListener('resize', measure);
    return () => {
      observer?.disconnect();
      window.removeEventListener('resize', measure);
    };
  }, [page]);
  return place;
}

export function OutlineRail({ items, activeKey, onSelect, page }: OutlineRailProps) {
  const t = useText();
  const sound = useVaultStore((state) => state.outlineSound);
  const place = usePlace(page);
  const [hovered, setHovered] = useState<number | null>(null);
  if (!place || items.length === 0) return null;
  const height = tickHeight(items.length, place.windowHeight);

  const hover = (index: number | null) => {
    if (index === hovered) return;
    setHovered(index);
    if (index !== null && sound) playTick();
  };

  return createPortal(
    <nav
      data-outline-rail=""
      aria-label={t('editor.outline')}
      className="fixed z-[40] flex w-[56px] flex-col items-end"
      style={{ right: place.right, top: place.middle, transform: 'translateY(-50%)' }}
      onMouseLeave={() => {
        hover(null);
      }}
    >
      {items.map((item, index) => {
        const active = item.key === activeKey;
        const look = hovered === null ? { length: active ? 10 : 6, opacity: active ? 1 : 0.35 } : hoverTick(Math.abs(index - hovered));
        return (
          <button
            key={item.key}
            type="button"
            data-outline-tick={item.key}
            data-active={active ? 'true' : undefined}
            aria-label={t('editor.outlineJump', { title: item.text })}
            aria-current={active ? 'location' : undefined}
            className="relative flex w-full items-center justify-end focus:outline-none"
            style={{ height }}
            onMouseEnter={() => {
              hover(index);
            }}
            onFocus={() => {
              hover(index);
            }}
            onBlur={() => {
              hover(null);
            }}
            onClick={() => {
              onSelect(index);
            }}
          >
            <span
              className="block rounded-full bg-ink transition-[width,opacity,height] duration-150"
              style={{ width: look.length, opacity: look.opacity, height: active && hovered === null ? 2 : 1 }}
            />
            {hovered === index ? (
              <span
                data-outline-card=""
                className="pointer-events-none absolute right-full mr-3 w-[220px] rounded-lg border border-border bg-paper px-3 py-2 text-left shadow-lg"
              >
                <span className="block text-[11px] text-faint uppercase">{t('editor.outlineSection')}</span>
                <span className="line-clamp-3 block text-[13px] text-ink">{item.text}</span>
              </span>
            ) : null}
          </button>
        );
      })}
    </nav>,
    document.body,
  );
}
