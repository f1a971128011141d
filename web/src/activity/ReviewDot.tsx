// The dot on a tree row whose note an agent changed since the user last opened it, or, on a
// folder row, whose folder holds such a note.
import { Tooltip } from '../components/Tooltip';
import { useText } from '../text';
import { useReviewStore } from './reviewStore';

export function ReviewDot({ rel, folder }: { rel: string; folder: boolean }) {
  const t = useText();
  const prefix = `${rel}/`;
  const who = useReviewStore((s) => (folder ? null : (s.pending[rel]?.agent ?? null)));
  const holds = useReviewStore((s) => folder && Object.keys(s.pending).some((pending) => pending.startsWith(prefix)));
  if (!(folder ? holds : who !== null)) return null;
  const label = folder ? t('review.folder') : t('review.note', { who: who ?? '' });
  return (
    <Tooltip label={label}>
      <span data-review-dot={rel} aria-label={label} className="inline-flex h-4 w-3 shrink-0 items-center justify-center">
        <span className="h-1.5 w-1.5 rounded-full bg-[var(--accent)]" />
      </span>
    </Tooltip>
  );
}
