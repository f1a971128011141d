// A label shown beside its trigger after the pointer has rested on it for 450 ms; leaving
// or pressing a button hides it. The trigger takes the label as its accessible name when
// it has none, and the tooltip itself never takes pointer events.
import { cloneElement, useEffect, useRef, useState, type ReactElement } from 'react';
import { createPortal } from 'react-dom';

export type TooltipSide = 'top' | 'bottom' | 'left' | 'right';

export const tooltipDelayMs = 450;
const gap = 6;

interface TriggerProps {
  'aria-label'?: string;
  'aria-labelledby'?: string;
}

function place(rect: DOMRect, side: TooltipSide): React.CSSProperties {
  switch (side) {
    case 'top':
      return { left: rect.left + rect.width / 2, top: rect.top - gap, transform: 'translate(-50%, -100%)' };
    case 'left':
      return { left: rect.left - gap, top: rect.top + rect.height / 2, transform: 'translate(-100%, -50%)' };
    case 'right':
      return { left: rect.right + gap, top: rect.top + rect.height / 2, transform: 'translate(0, -50%)' };
    case 'bottom':
      return { left: rect.left + rect.width / 2, top: rect.bottom + gap, transform: 'translate(-50%, 0)' };
  }
}

export function Tooltip({
  label,
  side = 'bottom',
  children,
}: {
  label: string;
  side?: TooltipSide;
  children: ReactElement<TriggerProps>;
}) {
  const [shownAt, setShownAt] = useState<DOMRect | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const trigger = useRef<HTMLSpanElement>(null);

  const cancel = () => {
    if (timer.current !== undefined) clearTimeout(timer.current);
    timer.current = undefined;
    setShownAt(null);
  };
  useEffect(() => cancel, []);

  const own = children.props;
  const hasName = own['aria-label'] !== undefined || own['aria-labelledby'] !== undefined;
  return (
    <>
      <span
        ref={trigger}
        className="inline-flex"
        onPointerEnter={() => {
          if (timer.current !== undefined) clearTimeout(timer.current);
          timer.current = setTimeout(() => {
            timer.current = undefined;
            if (trigger.current) setShownAt(trigger.current.getBoundingClientRect());
          }, tooltipDelayMs);
        }}
        onPointerLeave={cancel}
        onPointerDown={cancel}
      >
        {hasName ? children : cloneElement(children, { 'aria-label': label })}
      </span>
      {shownAt &&
        createPortal(
          <div
            role="tooltip"
            className="pointer-events-none fixed z-[1000] rounded-md bg-ink px-2 py-1 text-[12px] whitespace-nowrap text-paper shadow"
            style={place(shownAt, side)}
          >
            {label}
          </div>,
          document.body,
        )}
    </>
  );
}
