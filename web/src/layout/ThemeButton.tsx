// The status bar's theme button: a popover above it with the three themes and the palettes
// of the look now in force (dark when the theme is dark, or system while the system
// prefers dark), each palette with a swatch of its background and accent colours.
import { IconCheck, IconDeviceDesktop, IconMoon, IconPalette, IconSun } from '@tabler/icons-react';
import { useEffect, useRef, useState, useSyncExternalStore } from 'react';

import type { DarkPalette, LightPalette, Theme } from '../api';
import { Tooltip } from '../components/Tooltip';
import { darkPalettes, lightPalettes } from '../stores/look';
import { useVaultStore } from '../stores/vaultStore';
import { useText } from '../text';

type Palette = LightPalette | DarkPalette;

// Background and accent of each palette, for the swatches.
const swatches: Record<'light' | 'dark', Partial<Record<Palette, [string, string]>>> = {
  light: { default: ['#fff', '#167a6e'], paper: ['#fefae9', '#4f7b5e'], 'paper-textured': ['#fefae9', '#4f7b5e'] },
  dark: {
    default: ['#121417', '#4cc3b0'],
    basalt: ['#040608', '#9aabbc'],
    'tokyo-techno': ['#0f0916', '#ebd647'],
    'early-ember': ['#0a100f', '#f9af5f'],
    'neon-noir': ['#0d0f13', '#ff79c6'],
  },
};

const paletteKeys: Record<Palette, string> = {
  default: 'palette.default',
  paper: 'palette.paper',
  'paper-textured': 'palette.paperTextured',
  basalt: 'palette.basalt',
  'tokyo-techno': 'palette.tokyoTechno',
  'early-ember': 'palette.earlyEmber',
  'neon-noir': 'palette.neonNoir',
};

const darkQuery = '(prefers-color-scheme: dark)';

function subscribeDark(onChange: () => void): () => void {
  const query = window.matchMedia(darkQuery);
  query.addEventListener('change', onChange);
  return () => {
    query.removeEventListener('change', onChange);
  };
}

function useSystemDark(): boolean {
  return useSyncExternalStore(subscribeDark, () => window.matchMedia(darkQuery).matches);
}

export function ThemeButton() {
  const t = useText();
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const theme = useVaultStore((s) => s.theme);
  const lightPalette = useVaultStore((s) => s.lightPalette);
  const darkPalette = useVaultStore((s) => s.darkPalette);
  const systemDark = useSystemDark();
  const dark = theme === 'dark' || (theme === 'system' && systemDark);

  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      if (!box.current?.contains(event.target as Node)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onPress);
      document.removeEventListener('keydown', onKey);
    };
  }, [open]);

  const themes: [Theme, string, typeof IconSun][] = [
    ['system', 'settings.theme.system', IconDeviceDesktop],
    ['light', 'settings.theme.light', IconSun],
    ['dark', 'settings.theme.dark', IconMoon],
  ];
  const palettes: readonly Palette[] = dark ? darkPalettes : lightPalettes;
  const current: Palette = dark ? darkPalette : lightPalette;

  return (
    <div ref={box} className="relative">
      <Tooltip label={t('theme.switch')} side="top">
        <button
          type="button"
          aria-label={t('theme.switch')}
          aria-expanded={open}
          onClick={() => {
            setOpen((o) => !o);
          }}
          className="inline-flex h-6 w-6 items-center justify-center rounded text-muted transition-colors hover:bg-hover hover:text-ink"
        >
          <IconPalette size={14} />
        </button>
      </Tooltip>
      {open && (
        <div
          data-theme-popover
          className="absolute right-0 bottom-8 z-50 w-[216px] rounded-md border border-line bg-menu p-2 text-[12.5px] text-ink shadow-lg"
        >
          <div className="grid grid-cols-3 gap-1">
            {themes.map(([value, key, Icon]) => (
              <button
                key={value}
                type="button"
                aria-pressed={theme === value}
                onClick={() => {
                  void useVaultStore.getState().setTheme(value);
                }}
                className={`flex flex-col items-center gap-1 rounded-md py-1.5 transition-colors hover:bg-hover ${theme === value ? 'bg-active' : ''}`}
              >
                <Icon size={15} />
                {t(key)}
              </button>
            ))}
          </div>
          <div className="px-1 pt-3 pb-1 text-[11px] font-medium text-faint">
            {t(dark ? 'settings.palette.dark' : 'settings.palette.light')}
          </div>
          {palettes.map((palette) => {
            const [bg, accent] = swatches[dark ? 'dark' : 'light'][palette] ?? ['#fff', '#000'];
            return (
              <button
                key={palette}
                type="button"
                onClick={() => {
                  const vault = useVaultStore.getState();
                  if (dark) void vault.setDarkPalette(palette as DarkPalette);
                  else void vault.setLightPalette(palette as LightPalette);
                }}
                className="flex w-full items-center gap-2 rounded-md px-1 py-1 text-left transition-colors hover:bg-hover"
              >
                <span
                  aria-hidden
                  className="h-4 w-4 shrink-0 rounded-full border border-line"
                  style={{ background: `linear-gradient(135deg, ${bg} 50%, ${accent} 50%)` }}
                />
                <span className="flex-1">{t(paletteKeys[palette])}</span>
                {palette === current && <IconCheck size={14} />}
              </button>
            );
          })}
        </div>
      )}
    </div>
  );
}
