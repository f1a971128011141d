// The settings window's root: it follows the other window's settings and reads the
// language and the vault's settings when it mounts. A rail of sections with one search over
// every setting; with a query every section's matching rows are shown one after another.
import { IconSearch } from '@tabler/icons-react';
import { useEffect, useRef, useState } from 'react';

import { useSettingsSync } from '../api';
import { Toasts } from '../components/Toasts';
import { QueryContext } from '../settings/rows';
import { normaliseQuery } from '../settings/search';
import { settingsSections } from '../settings/sections';
import { useVaultStore } from '../stores/vaultStore';
import { useLanguageStore, useText } from '../text';
import { settingsAppliers } from './settingsAppliers';

const dragStrip = /mac/i.test(typeof navigator === 'undefined' ? '' : navigator.userAgent) ? 'h-12' : 'h-3';

export function SettingsWindow() {
  useSettingsSync(settingsAppliers);
  useEffect(() => {
    void useLanguageStore.getState().startup();
    void useVaultStore.getState().hydrateSettings();
  }, []);
  const t = useText();
  const [active, setActive] = useState('general');
  const [text, setText] = useState('');
  const content = useRef<HTMLDivElement>(null);
  const query = normaliseQuery(text);

  const choose = (id: string) => {
    setActive(id);
    setText('');
    content.current?.scrollTo({ top: 0 });
  };

  const shown = query === '' ? settingsSections.filter((s) => s.id === active) : settingsSections;
  return (
    <div data-root="settings" className="flex h-screen w-screen bg-bg text-ink">
      <nav className="flex w-[212px] shrink-0 flex-col border-r border-line bg-panel px-3">
        <div className={dragStrip} data-drag-region="" />
        <label className="mb-3 flex h-8 items-center gap-1.5 rounded-md border border-line bg-bg px-2">
          <IconSearch size={14} className="text-faint" />
          <input
            data-settings-search=""
            className="min-w-0 flex-1 bg-transparent text-[13px] outline-none placeholder:text-faint"
            placeholder={t('settings.search')}
            value={text}
            spellCheck={false}
            autoCorrect="off"
            autoCapitalize="off"
            onChange={(e) => {
              setText(e.target.value);
            }}
          />
        </label>
        {settingsSections.map(({ id, labelKey, icon: Icon }) => (
          <button
            key={id}
            type="button"
            data-section={id}
            aria-current={query === '' && id === active ? 'page' : undefined}
            onClick={() => {
              choose(id);
            }}
            className={`mb-0.5 flex h-8 items-center gap-2 rounded-md px-2 text-left text-[13px] ${query === '' && id === active ? 'bg-active text-ink' : 'text-muted hover:bg-hover'}`}
          >
            <Icon size={16} />
            {t(labelKey)}
          </button>
        ))}
      </nav>
      <div ref={content} className="min-w-0 flex-1 overflow-y-auto">
        <div className={dragStrip} data-drag-region="" />
        <main className="mx-auto max-w-[640px] px-8 pb-10">
          <QueryContext.Provider value={query}>
            <div key={query === '' ? active : 'results'} className={`settings-fade ${query === '' ? '' : 'settings-results'}`}>
              {shown.map(({ id, Page }) => (
                <Page key={id} t={t} />
              ))}
              {query !== '' && <p className="settings-empty py-10 text-center text-[13px] text-muted">{t('settings.noResults')}</p>}
            </div>
          </QueryContext.Provider>
        </main>
      </div>
      <Toasts />
    </div>
  );
}
