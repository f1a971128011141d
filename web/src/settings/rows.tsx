// The building blocks of the settings window: a section's page, a group card, a row with
// its control, a full-width block, and the controls (segmented buttons, switch, key cap,
// palette swatches). Groups and rows take part in the search: a row renders only when its
// group or its own texts match the query; style rules hide what is left empty.
import { createContext, useContext, useEffect, useState, type ReactNode } from 'react';

import { showError } from '../components/toast';
import { matchesQuery } from './search';

/** The active search query (normalised); empty when no search runs. */
export const QueryContext = createContext('');
const GroupMatchContext = createContext(false);

export function SettingsPage({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="settings-page mb-8">
      <h1 className="mb-5 text-[22px] font-semibold text-ink">{title}</h1>
      {children}
    </section>
  );
}

export function SettingsGroup({
  title,
  hint,
  keywords,
  children,
}: {
  title: string;
  hint?: string;
  keywords?: string;
  children: ReactNode;
}) {
  const query = useContext(QueryContext);
  const matched = query !== '' && matchesQuery(query, title, hint, keywords);
  return (
    <div className="settings-group mb-6" data-group={title}>
      <h2 className="mb-1 text-[12.5px] font-semibold tracking-wide text-muted uppercase">{title}</h2>
      {hint !== undefined && <p className="mb-2 text-[12.5px] text-faint">{hint}</p>}
      <div className="divide-y divide-line-soft rounded-lg border border-line bg-panel">
        <GroupMatchContext.Provider value={matched}>{children}</GroupMatchContext.Provider>
      </div>
    </div>
  );
}

function useRowShown(texts: (string | undefined)[]): boolean {
  const query = useContext(QueryContext);
  const groupMatched = useContext(GroupMatchContext);
  return query === '' || groupMatched || matchesQuery(query, ...texts);
}

export function SettingRow({
  label,
  hint,
  keywords,
  control,
  danger,
}: {
  label: ReactNode;
  hint?: ReactNode;
  keywords?: string;
  control?: ReactNode;
  danger?: boolean;
}) {
  // Only plain-text labels and hints take part in the search.
  const shown = useRowShown([
    typeof label === 'string' ? label : undefined,
    typeof hint === 'string' ? hint : undefined,
    keywords,
  ]);
  if (!shown) return null;
  return (
    <div data-setting-row="" className="flex min-h-[52px] items-center justify-between gap-4 px-4 py-2.5">
      <div className="min-w-0">
        <div className="text-[13.5px] text-ink">{label}</div>
        {hint !== undefined && hint !== '' && (
          <div className={`mt-0.5 text-[12px] ${danger === true ? 'text-danger' : 'text-muted'}`}>{hint}</div>
        )}
      </div>
      {control !== undefined && <div className="flex shrink-0 items-center gap-2">{control}</div>}
    </div>
  );
}

export function SettingBlock({ label, keywords, children }: { label: string; keywords?: string; children: ReactNode }) {
  const shown = useRowShown([label, keywords]);
  if (!shown) return null;
  return (
    <div data-setting-row="" className="px-4 py-3">
      <div className="mb-2 text-[13.5px] text-ink">{label}</div>
      {children}
    </div>
  );
}

export interface SegmentOption<T extends string> {
  value: T;
  label: string;
  icon?: ReactNode;
}

export function SegmentedControl<T extends string>({
  id,
  value,
  options,
  onChange,
  ariaLabel,
  disabled,
}: {
  id: string;
  value: T;
  options: readonly SegmentOption<T>[];
  onChange: (value: T) => void;
  ariaLabel: string;
  disabled?: boolean;
}) {
  const index = Math.max(
    0,
    options.findIndex((o) => o.value === value),
  );
  return (
    <div
      role="group"
      aria-label={ariaLabel}
      data-segmented={id}
      className={`relative inline-grid rounded-md bg-sunken p-0.5 ${disabled === true ? 'pointer-events-none opacity-50' : ''}`}
      style={{ gridTemplateColumns: `repeat(${String(options.length)}, minmax(0, 1fr))` }}
    >
      <span
        aria-hidden
        className="absolute top-0.5 bottom-0.5 rounded-[5px] bg-bg shadow-sm transition-[left] duration-200"
        style={{
          width: `calc((100% - 4px) / ${String(options.length)})`,
          left: `calc(2px + (100% - 4px) * ${String(index)} / ${String(options.length)})`,
        }}
      />
      {options.map((o) => (
        <button
          key={o.value}
          type="button"
          aria-pressed={o.value === value}
          disabled={disabled}
          onClick={() => {
            if (o.value !== value) onChange(o.value);
          }}
          className={`relative z-10 inline-flex h-7 items-center justify-center gap-1 px-3 text-[12.5px] whitespace-nowrap ${o.value === value ? 'text-ink' : 'text-muted'}`}
        >
          {o.icon}
          {o.label}
        </button>
      ))}
    </div>
  );
}

export function Switch({
  checked,
  onChange,
  label,
  disabled,
}: {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label: string;
  disabled?: boolean;
}) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      onClick={() => {
        onChange(!checked);
      }}
      className={`relative h-6 w-11 shrink-0 rounded-full transition-colors ${checked ? 'bg-ink' : 'bg-line'} ${disabled === true ? 'opacity-50' : ''}`}
    >
      <span
        className={`absolute top-0.5 left-0.5 h-5 w-5 rounded-full bg-bg shadow transition-transform ${checked ? 'translate-x-5' : ''}`}
      />
    </button>
  );
}

export function KeyCap({ children }: { children: ReactNode }) {
  return (
    <kbd className="inline-flex h-6 min-w-6 items-center justify-center rounded border border-line bg-bg px-1.5 font-sans text-[12px] text-ink shadow-[0_1px_0_var(--line)]">
      {children}
    </kbd>
  );
}

/**
 * A switch bound to one get and one set command: the fallback until the first answer, the
 * new value at once on a change, and the old one back (broadcast again) when saving fails.
 */
export function BooleanSettingRow({
  label,
  hint,
  load,
  save,
  patch,
  fallback,
}: {
  label: string;
  hint: string;
  load: () => Promise<boolean>;
  save: (value: boolean) => Promise<null>;
  patch?: (value: boolean) => void;
  fallback: boolean;
}) {
  const [value, setValue] = useState(fallback);
  useEffect(() => {
    let live = true;
    load().then(
      (answer) => {
        if (live) setValue(typeof answer === 'boolean' ? answer : fallback);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [load, fallback]);
  const change = (next: boolean) => {
    const old = value;
    setValue(next);
    patch?.(next);
    save(next).catch((error: unknown) => {
      setValue(old);
      patch?.(old);
      showError(error);
    });
  };
  return <SettingRow label={label} hint={hint} control={<Switch checked={value} onChange={change} label={label} />} />;
}

export interface PaletteSwatch<T extends string> {
  id: T;
  label: string;
  bg: string;
  panel: string;
  ink: string;
  accent: string;
}

export function PalettePicker<T extends string>({
  value,
  palettes,
  onChange,
  ariaLabel,
}: {
  value: T;
  palettes: readonly PaletteSwatch<T>[];
  onChange: (id: T) => void;
  ariaLabel: string;
}) {
  return (
    <div role="group" aria-label={ariaLabel} className="grid grid-cols-5 gap-3">
      {palettes.map((p) => (
        <button
          key={p.id}
          type="button"
          aria-pressed={p.id === value}
          onClick={() => {
            onChange(p.id);
          }}
          className="flex flex-col items-center gap-1.5 text-[12px] text-muted"
        >
          <span
            className={`relative block h-[54px] w-full overflow-hidden rounded-lg border border-line ${p.id === value ? 'ring-2 ring-ink ring-offset-2 ring-offset-panel' : ''}`}
            style={{ background: p.bg }}
          >
            <span className="absolute inset-y-0 left-0 w-[24%]" style={{ background: p.panel }} />
            <span className="absolute top-[14px] left-[32%] flex w-[60%] flex-col gap-1.5">
              <span className="block h-1 w-[80%] rounded" style={{ background: p.ink, opacity: 0.75 }} />
              <span className="block h-1 w-[60%] rounded" style={{ background: p.ink, opacity: 0.4 }} />
              <span className="block h-1 w-[40%] rounded" style={{ background: p.accent }} />
            </span>
          </span>
          <span className={p.id === value ? 'text-ink' : ''}>{p.label}</span>
        </button>
      ))}
    </div>
  );
}
