// The rows of a line diff: removed lines with "− ", added lines with "+ ", unchanged lines
// faint, and each folded run as "{count} unchanged lines".
import { useText } from '../text';
import type { FoldedRow } from './lineDiff';

export function DiffRows({ rows }: { rows: FoldedRow[] }) {
  const t = useText();
  return (
    <div className="diff-rows">
      {rows.map((row, index) => {
        if (row.kind === 'skip') {
          return (
            <div key={index} className="py-1 font-sans text-xs text-[var(--faint)]">
              {t('projects.changesSkipped', { count: row.count })}
            </div>
          );
        }
        const prefix = row.kind === 'del' ? '− ' : row.kind === 'add' ? '+ ' : '';
        const className =
          row.kind === 'del' ? 'diff-del' : row.kind === 'add' ? 'diff-add' : 'text-[var(--faint)]';
        return (
          <div key={index} className={`whitespace-pre-wrap break-words ${className}`} data-diff={row.kind}>
            {prefix + (row.text === '' && prefix === '' ? ' ' : row.text)}
          </div>
        );
      })}
    </div>
  );
}
