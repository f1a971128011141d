// The what's-new dialog: the release notes of the versions in the ui store's whatsNew list,
// newest first, in the interface language where an entry has it.
import { Fragment } from 'react';

import { Button } from '../components/Button';
import { ModalDialog } from '../components/ModalDialog';
import { useUiStore } from '../stores/uiStore';
import { useLanguageStore, useText } from '../text';
import { openUrl } from './openUrl';
import { formatChangeText, noteTexts, releaseNotesUrl, websiteName, type ReleaseNote } from './releaseNotes';

function ChangeText({ text }: { text: string }) {
  return (
    <>
      {formatChangeText(text).map((part, i) => {
        if (part.kind === 'code') {
          return (
            <code key={i} className="rounded bg-hover px-1 font-mono text-[0.92em]">
              {part.text}
            </code>
          );
        }
        if (part.kind === 'link') {
          return (
            <button
              key={i}
              type="button"
              className="text-[var(--accent)] underline underline-offset-2 hover:opacity-80"
              onClick={() => {
                openUrl(part.url);
              }}
            >
              {part.url.slice('https://'.length)}
            </button>
          );
        }
        return <Fragment key={i}>{part.text}</Fragment>;
      })}
    </>
  );
}

/** A YYYY-MM-DD date as a local calendar date in the long style of the language. */
function longDate(dateTime: string, language: string): string {
  const [y, m, d] = dateTime.split('-').map(Number);
  const date = new Date(y ?? 1970, (m ?? 1) - 1, d ?? 1);
  return new Intl.DateTimeFormat(language === 'zh-CN' ? 'zh-CN' : 'en', { dateStyle: 'long' }).format(date);
}

export function WhatsNewDialog() {
  const t = useText();
  const notes = useUiStore((s) => s.whatsNew);
  const setWhatsNew = useUiStore((s) => s.setWhatsNew);
  const language = useLanguageStore((s) => s.language);
  const list: readonly ReleaseNote[] = notes ?? [];
  const close = () => {
    setWhatsNew(null);
  };
  const newest = list[0];
  const oldest = list[list.length - 1];
  const range =
    newest && oldest && list.length > 1 ? t('whatsNew.range', { from: oldest.version, to: newest.version }) : (newest?.version ?? '');
  return (
    <ModalDialog open={list.length > 0} onClose={close} align="top" label={t('whatsNew.title')}>
      <div data-whats-new className="w-[560px] max-w-[calc(100vw-32px)]">
        <header className="flex items-baseline justify-between border-b border-line-soft px-5 py-3">
          <h2 className="text-[15px] font-semibold text-ink">{t('whatsNew.title')}</h2>
          <span data-whats-new-range className="font-mono text-[12px] text-muted">
            {range}
          </span>
        </header>
        <div className="max-h-[58vh] overflow-y-auto px-5">
          {list.map((note, i) => {
            const texts = noteTexts(note, language);
            return (
              <section key={note.version} data-release={note.version} className={`py-4 ${i > 0 ? 'border-t border-line-soft' : ''}`}>
                <div className="flex items-baseline gap-3">
                  <span className="font-mono text-[13px] font-semibold text-ink">{note.version}</span>
                  <span className="text-[12px] text-muted">{longDate(note.dateTime, language)}</span>
                </div>
                <p className="mt-1.5 text-[13.5px] leading-relaxed text-ink">{texts.summary}</p>
                <ul className="mt-2 list-disc space-y-1.5 pl-5 text-[13px] leading-relaxed text-muted">
                  {texts.changes.map((change, j) => (
                    <li key={j}>
                      <ChangeText text={change} />
                    </li>
                  ))}
                </ul>
              </section>
            );
          })}
        </div>
        <footer className="flex items-center justify-between border-t border-line-soft px-5 py-3">
          <Button
            variant="ghost"
            size="sm"
            onClick={() => {
              openUrl(releaseNotesUrl(language));
            }}
          >
            {t('whatsNew.all', { name: websiteName })}
          </Button>
          <Button variant="primary" size="sm" onClick={close}>
            {t('whatsNew.done')}
          </Button>
        </footer>
      </div>
    </ModalDialog>
  );
}
