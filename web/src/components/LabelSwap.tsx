// A label that animates when its value changes: the old content leaves and the new one
// enters by a blur, a roll or (for texts) a per-character cascade; the width follows over
// 220 ms. With reduced motion the new content is shown at once. `CycleButton` steps
// through its items on each click with such a label.
import { AnimatePresence, motion } from 'motion/react';
import type { ReactNode } from 'react';

import { Button } from './Button';
import { easeStandard, useReducedMotion } from './motion';

export type SwapAnimation = 'blur' | 'roll' | 'cascade';

const variants = {
  blur: {
    initial: { opacity: 0, scale: 0.94, filter: 'blur(8px)' },
    animate: { opacity: 1, scale: 1, filter: 'blur(0px)', transition: { duration: 0.2, ease: easeStandard } },
    exit: { opacity: 0, scale: 0.94, filter: 'blur(8px)', transition: { duration: 0.2, ease: easeStandard } },
  },
  roll: {
    initial: { opacity: 0, y: '115%', filter: 'blur(6px)' },
    animate: { opacity: 1, y: '0%', filter: 'blur(0px)', transition: { duration: 0.24, ease: easeStandard } },
    exit: { opacity: 0, y: '-115%', filter: 'blur(6px)', transition: { duration: 0.18, ease: easeStandard } },
  },
} as const;

export function LabelSwap({
  value,
  children,
  animation = 'blur',
}: {
  value: string | number;
  children: ReactNode;
  animation?: SwapAnimation;
}) {
  const reduced = useReducedMotion() ?? false;
  if (reduced) return <span className="inline-flex">{children}</span>;
  const chosen = animation === 'cascade' ? variants.roll : variants[animation];
  const content =
    animation === 'cascade' && typeof children === 'string'
      ? Array.from(children).map((char, i) => (
          <motion.span
            // The characters of one text never reorder.
            key={i}
            className="inline-block whitespace-pre"
            initial={{ opacity: 0, y: '115%' }}
            animate={{ opacity: 1, y: '0%', transition: { duration: 0.24, delay: i * 0.025, ease: easeStandard } }}
          >
            {char}
          </motion.span>
        ))
      : children;
  return (
    <motion.span layout transition={{ layout: { duration: 0.22 } }} className="relative inline-flex overflow-hidden">
      <AnimatePresence mode="popLayout" initial={false}>
        <motion.span key={value} className="inline-flex" {...chosen}>
          {content}
        </motion.span>
      </AnimatePresence>
    </motion.span>
  );
}

export interface CycleItem {
  id: string;
  label: string;
  icon?: ReactNode;
}

export function CycleButton({
  items,
  current,
  onChange,
  animation = 'roll',
}: {
  items: readonly CycleItem[];
  current: string;
  onChange: (id: string) => void;
  animation?: SwapAnimation;
}) {
  const index = Math.max(
    0,
    items.findIndex((item) => item.id === current),
  );
  const shown = items[index];
  if (!shown) return null;
  return (
    <Button
      variant="ghost"
      size="sm"
      onClick={() => {
        const next = items[(index + 1) % items.length];
        if (next) onChange(next.id);
      }}
    >
      <LabelSwap value={shown.id} animation={animation}>
        <span className="inline-flex items-center gap-1.5">
          {shown.icon}
          {shown.label}
        </span>
      </LabelSwap>
    </Button>
  );
}
