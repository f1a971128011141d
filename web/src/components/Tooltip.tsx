// Stand-in of the tooltip: the label as the trigger's title.
import type { ReactElement } from 'react';

export function Tooltip({ label, children }: { label: string; side?: 'top' | 'bottom' | 'left' | 'right'; children: ReactElement }) {
  return <span title={label}>{children}</span>;
}
