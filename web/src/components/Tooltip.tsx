// Stand-in of the tooltip: the label as the trigger's title.
import type { ReactNode } from 'react';

export function Tooltip({ label, children }: { label: string; side?: 'top' | 'bottom' | 'left' | 'right'; children: ReactNode }) {
  return (
    <span title={label} className="contents">
      {children}
    </span>
  );
}
