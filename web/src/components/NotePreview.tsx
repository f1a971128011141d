// A note's beginning drawn small, as a page seen from afar: the blocks of `previewBlocks`
// rendered as plain React text (never as markup) in the `.library-page` look. Visual only:
// hidden from assistive technology, which reads the card's title instead. Pictures of the
// vault load lazily; web pictures and unreadable sources show a blank placeholder.
import { memo, useMemo, useState } from 'react';

import { assetUrl } from '../editor/images';
import { useText } from '../text';
import { previewBlocks, previewImageUrl, type PreviewBlock } from './notePreview';

export interface NotePreviewProps {
  /** The note's head text (its beginning without front matter). */
  head: string;
  /** The note's name, whose heading is not repeated at the top. */
  title: string;
  vaultRoot: string;
  /** The page's scale, the `--page-scale` of the miniature. */
  scale?: number;
}

export const NotePreview = memo(function NotePreview({ head, title, vaultRoot, scale }: NotePreviewProps) {
  const t = useText();
  const blocks = useMemo(() => previewBlocks(head, title), [head, title]);
  if (head.trim() === '') return <p className="library-blank">{t('library.blank')}</p>;
  return (
    <div className="library-page" aria-hidden style={scale !== undefined ? ({ '--page-scale': String(scale) } as React.CSSProperties) : undefined}>
      {blocks.map((block, i) => (
        <Block key={i} block={block} vaultRoot={vaultRoot} />
      ))}
    </div>
  );
});

function Block({ block, vaultRoot }: { block: PreviewBlock; vaultRoot: string }) {
  switch (block.kind) {
    case 'heading':
      return <div className={`library-h library-h${String(Math.min(4, block.level))}`}>{block.text}</div>;
    case 'text':
      return <p className="library-p">{block.text}</p>;
    case 'item':
      return (
        <div className="library-li" data-marker={block.marker} style={{ paddingLeft: 24 * block.depth }}>
          <span className="library-marker">
            {block.marker === 'bullet' ? (
              <span className="library-dot" />
            ) : block.marker === 'number' ? (
              `${block.label}.`
            ) : (
              <span className={`library-check library-check-${block.marker}`} />
            )}
          </span>
          <span className={block.marker === 'canceled' ? 'library-li-text library-struck' : 'library-li-text'}>{block.text}</span>
        </div>
      );
    case 'quote':
      return <div className="library-quote">{block.text}</div>;
    case 'code':
      return (
        <div className="library-code">
          <div className="library-code-head">{block.language}</div>
          <pre className="library-code-body">{block.lines.map((line) => (line === '' ? ' ' : line)).join('\n')}</pre>
        </div>
      );
    case 'table':
      return (
        <div className="library-table">
          {block.rows.map((row, r) => (
            <div key={r} className={r === 0 ? 'library-tr library-table-head' : 'library-tr'}>
              {row.map((cell, c) => (
                <span key={c} className="library-td">
                  {cell}
                </span>
              ))}
            </div>
          ))}
        </div>
      );
    case 'image':
      return <PreviewImage source={block.source} vaultRoot={vaultRoot} />;
    case 'rule':
      return <div className="library-rule" />;
  }
}

function PreviewImage({ source, vaultRoot }: { source: string; vaultRoot: string }) {
  const [failed, setFailed] = useState(false);
  const url = previewImageUrl(source, vaultRoot, assetUrl);
  if (url === null || failed) return <div className="library-image-blank" />;
  return (
    <img
      className="library-image"
      src={url}
      alt=""
      loading="lazy"
      referrerPolicy="no-referrer"
      onError={() => {
        setFailed(true);
      }}
    />
  );
}
