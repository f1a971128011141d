// The sections of the settings window, in rail order, each one page of groups and rows.
import {
  IconAdjustmentsHorizontal,
  IconArrowUpRight,
  IconCommand,
  IconDeviceDesktop,
  IconFolderOpen,
  IconFileDownload,
  IconFileImport,
  IconFolders,
  IconInfoCircle,
  IconLanguage,
  IconMoon,
  IconPalette,
  IconPencil,
  IconPlug,
  IconSun,
} from '@tabler/icons-react';
import type { ComponentType } from 'react';

import { api, broadcastSettings } from '../api';
import type { DarkPalette, LightPalette } from '../api';
import { Button } from '../components/Button';
import { showError } from '../components/toast';
import { AgentsPanel } from '../mcp/AgentsPanel';
import { useUiStore } from '../stores/uiStore';
import { useVaultStore } from '../stores/vaultStore';
import { shortcutLabel, useLanguageStore, useText } from '../text';
import { BackupBlock, ImageUploadBlock, PdfBlock, TypographyBlock } from './blocks';
import {
  BooleanSettingRow,
  KeyCap,
  PalettePicker,
  SegmentedControl,
  SettingBlock,
  SettingRow,
  SettingsGroup,
  SettingsPage,
  Switch,
  type PaletteSwatch,
} from './rows';
import { groupKeywords, lastSegment, rowKeywords } from './search';
import { openUrl } from '../updates/openUrl';
import { discussionsUrl, releaseNotesUrl, websiteName, websiteUrl } from '../updates/releaseNotes';
import { UpdateRow } from '../updates/UpdateRow';

type Text = ReturnType<typeof useText>;

const lightPalettes: readonly (Omit<PaletteSwatch<LightPalette>, 'label'> & { key: string })[] = [
  { id: 'default', key: 'palette.default', bg: '#ffffff', panel: '#f9f9fa', ink: '#191919', accent: '#167a6e' },
  { id: 'paper', key: 'palette.paper', bg: '#fefae9', panel: '#fdf5e5', ink: '#2f2d26', accent: '#4f7b5e' },
  {
    id: 'paper-textured',
    key: 'palette.paperTextured',
    bg: '#f1e7c9',
    panel: '#efe3c4',
    ink: '#2f2d26',
    accent: '#4f7b5e',
  },
];

const darkPalettes: readonly (Omit<PaletteSwatch<DarkPalette>, 'label'> & { key: string })[] = [
  { id: 'default', key: 'palette.default', bg: '#121417', panel: '#17191d', ink: '#ebebe8', accent: '#4cc3b0' },
  { id: 'basalt', key: 'palette.basalt', bg: '#040608', panel: '#090c0f', ink: '#e6e9ed', accent: '#9aabbc' },
  { id: 'tokyo-techno', key: 'palette.tokyoTechno', bg: '#0f0916', panel: '#17111e', ink: '#ededed', accent: '#ebd647' },
  { id: 'early-ember', key: 'palette.earlyEmber', bg: '#0a100f', panel: '#111816', ink: '#ededed', accent: '#f9af5f' },
  { id: 'neon-noir', key: 'palette.neonNoir', bg: '#0d0f13', panel: '#14161c', ink: '#f9fbff', accent: '#ff79c6' },
];

/** The keyboard shortcuts, in the order the Shortcuts section lists them. */
export const shortcutTable: readonly { key: string; keys: readonly string[] }[] = [
  { key: 'settings.shortcut.palette', keys: ['⌘', 'K'] },
  { key: 'settings.shortcut.newNote', keys: ['⌘', 'N'] },
  { key: 'settings.shortcut.dailyNote', keys: ['⌘', 'J'] },
  { key: 'settings.shortcut.openFile', keys: ['⌘', 'O'] },
  { key: 'settings.shortcut.find', keys: ['⌘', 'F'] },
  { key: 'settings.shortcut.search', keys: ['⌘', '⇧', 'K'] },
  { key: 'settings.shortcut.back', keys: ['⌘', '['] },
  { key: 'settings.shortcut.forward', keys: ['⌘', ']'] },
  { key: 'settings.shortcut.split', keys: ['⌘', '⇧', '\\'] },
  { key: 'settings.shortcut.paneJump', keys: ['⌘', '1–4'] },
  { key: 'settings.shortcut.paneNext', keys: ['⌘', '.'] },
  { key: 'settings.shortcut.moveUp', keys: ['⌥', '↑'] },
  { key: 'settings.shortcut.moveDown', keys: ['⌥', '↓'] },
  { key: 'settings.shortcut.sidebar', keys: ['⌘', '\\'] },
  { key: 'settings.shortcut.focus', keys: ['⌘', '⇧', 'F'] },
  { key: 'settings.shortcut.paragraphFocus', keys: ['⌘', '⇧', 'P'] },
  { key: 'settings.shortcut.zoom', keys: ['⌘', '= / −'] },
  { key: 'settings.shortcut.zoomReset', keys: ['⌘', '0'] },
  { key: 'settings.shortcut.theme', keys: ['⌘', '⇧', 'D'] },
  { key: 'settings.shortcut.settings', keys: ['⌘', ','] },
  { key: 'settings.shortcut.closeTab', keys: ['⌘', 'W'] },
];

function GeneralSection({ t }: { t: Text }) {
  const language = useLanguageStore((s) => s.language);
  const setLanguage = useLanguageStore((s) => s.setLanguage);
  return (
    <SettingsPage title={t('settings.section.general')}>
      <SettingsGroup title={t('settings.language')} keywords={groupKeywords.language}>
        <SettingRow
          label={t('settings.language.app')}
          control={
            <SegmentedControl
              id="language"
              ariaLabel={t('settings.language.aria')}
              value={language}
              options={[
                { value: 'en', label: t('settings.language.en'), icon: <IconLanguage size={14} /> },
                { value: 'zh-CN', label: t('settings.language.zhCN'), icon: <IconLanguage size={14} /> },
              ]}
              onChange={(next) => {
                void setLanguage(next);
              }}
            />
          }
        />
      </SettingsGroup>
      <SettingsGroup title={t('settings.privacy')} keywords={groupKeywords.privacy}>
        <BooleanSettingRow
          label={t('settings.usageStats')}
          hint={t('settings.usageStatsDetail')}
          load={api.getUsageStats}
          save={api.setUsageStats}
          fallback
        />
      </SettingsGroup>
    </SettingsPage>
  );
}

function AppearanceSection({ t }: { t: Text }) {
  const vault = useVaultStore();
  return (
    <SettingsPage title={t('settings.section.appearance')}>
      <SettingsGroup title={t('settings.theme')} keywords={groupKeywords.theme}>
        <SettingRow
          label={t('settings.theme.mode')}
          hint={`${shortcutLabel('⌘⇧D')} ${t('settings.toCycle')}`}
          control={
            <SegmentedControl
              id="theme"
              ariaLabel={t('settings.theme.mode')}
              value={vault.theme}
              options={[
                { value: 'system', label: t('settings.theme.system'), icon: <IconDeviceDesktop size={14} /> },
                { value: 'light', label: t('settings.theme.light'), icon: <IconSun size={14} /> },
                { value: 'dark', label: t('settings.theme.dark'), icon: <IconMoon size={14} /> },
              ]}
              onChange={(theme) => {
                void vault.setTheme(theme);
              }}
            />
          }
        />
      </SettingsGroup>
      <SettingsGroup title={t('settings.palette.light')} keywords={groupKeywords.palette}>
        <SettingBlock label={t('settings.palette.light')}>
          <PalettePicker
            ariaLabel={t('settings.palette.light')}
            value={vault.lightPalette}
            palettes={lightPalettes.map((p) => ({ ...p, label: t(p.key) }))}
            onChange={(p) => {
              void vault.setLightPalette(p);
            }}
          />
        </SettingBlock>
      </SettingsGroup>
      <SettingsGroup title={t('settings.palette.dark')} keywords={groupKeywords.palette}>
        <SettingBlock label={t('settings.palette.dark')}>
          <PalettePicker
            ariaLabel={t('settings.palette.dark')}
            value={vault.darkPalette}
            palettes={darkPalettes.map((p) => ({ ...p, label: t(p.key) }))}
            onChange={(p) => {
              void vault.setDarkPalette(p);
            }}
          />
        </SettingBlock>
      </SettingsGroup>
      <SettingsGroup title={t('settings.typography')} keywords={groupKeywords.typography}>
        <TypographyBlock />
      </SettingsGroup>
    </SettingsPage>
  );
}

function EditorSection({ t }: { t: Text }) {
  const vault = useVaultStore();
  return (
    <SettingsPage title={t('settings.section.editor')}>
      <SettingsGroup title={t('settings.writing')} keywords={groupKeywords.writing}>
        <BooleanSettingRow
          label={t('settings.typewriter')}
          hint={t('settings.typewriterDetail')}
          load={api.getTypewriterScroll}
          save={api.setTypewriterScroll}
          patch={(typewriterScroll) => {
            broadcastSettings({ typewriterScroll });
            useUiStore.setState({ typewriterScroll });
          }}
          fallback
        />
        <BooleanSettingRow
          label={t('settings.paragraphFocus')}
          hint={t('settings.paragraphFocusDetail')}
          load={api.getParagraphFocus}
          save={api.setParagraphFocus}
          patch={(paragraphFocus) => {
            broadcastSettings({ paragraphFocus });
            useUiStore.setState({ paragraphFocus });
          }}
          fallback={false}
        />
        <SettingRow
          label={t('settings.cursorAnimation')}
          hint={t('settings.cursorAnimationDetail')}
          keywords={rowKeywords.cursorAnimation}
          control={
            <Switch
              checked={vault.cursorAnimation}
              label={t('settings.cursorAnimation')}
              onChange={(on) => {
                void vault.setCursorAnimation(on);
              }}
            />
          }
        />
        <SettingRow
          label={t('settings.outlineSound')}
          hint={t('settings.outlineSoundDetail')}
          keywords={rowKeywords.outlineSound}
          control={
            <Switch
              checked={vault.outlineSound}
              label={t('settings.outlineSound')}
              onChange={(on) => {
                void vault.setOutlineSound(on);
              }}
            />
          }
        />
      </SettingsGroup>
      <SettingsGroup title={t('settings.imageUpload')} keywords={groupKeywords.imageUpload}>
        <ImageUploadBlock />
      </SettingsGroup>
    </SettingsPage>
  );
}

function VaultSection({ t }: { t: Text }) {
  const root = useVaultStore((s) => s.root);
  const chooseVault = useVaultStore((s) => s.chooseVault);
  return (
    <SettingsPage title={t('settings.section.vault')}>
      <SettingsGroup title={t('settings.vault.location')} keywords={groupKeywords.location}>
        <SettingRow
          label={root === '' ? t('settings.vaultNone') : lastSegment(root)}
          hint={root === '' ? undefined : <span className="font-mono break-all">{root}</span>}
          keywords={root}
          control={
            <Button
              size="sm"
              onClick={() => {
                void chooseVault();
              }}
            >
              <IconFolderOpen size={14} />
              {t('settings.change')}
            </Button>
          }
        />
      </SettingsGroup>
      <SettingsGroup title={t('settings.vault.import')} keywords={groupKeywords.import}>
        <SettingRow
          label={t('palette.import')}
          hint={t('settings.vault.importDetail')}
          control={
            <Button
              size="sm"
              disabled={root === ''}
              data-settings-import=""
              onClick={() => {
                // The main window opens its import dialog when it hears this.
                api.showInMain('import').catch(showError);
              }}
            >
              <IconFileImport size={14} />
              {t('settings.vault.importRun')}
            </Button>
          }
        />
      </SettingsGroup>
      <SettingsGroup title={t('settings.backup')} hint={t('settings.backup.detail')} keywords={groupKeywords.backup}>
        <BackupBlock />
      </SettingsGroup>
    </SettingsPage>
  );
}

function ExportSection({ t }: { t: Text }) {
  return (
    <SettingsPage title={t('settings.section.export')}>
      <SettingsGroup title={t('settings.pdf')} keywords={groupKeywords.pdf}>
        <PdfBlock />
      </SettingsGroup>
    </SettingsPage>
  );
}

function AgentsSection({ t }: { t: Text }) {
  return (
    <SettingsPage title={t('settings.section.agents')}>
      <AgentsPanel />
    </SettingsPage>
  );
}

function ShortcutsSection({ t }: { t: Text }) {
  return (
    <SettingsPage title={t('settings.section.shortcuts')}>
      <SettingsGroup title={t('settings.shortcuts')} keywords={groupKeywords.shortcuts}>
        {shortcutTable.map((entry) => (
          <SettingRow
            key={entry.key}
            label={t(entry.key)}
            control={
              <span data-shortcut-keys="" className="flex gap-1">
                {entry.keys.map((k) => (
                  <KeyCap key={k}>{shortcutLabel(k)}</KeyCap>
                ))}
              </span>
            }
          />
        ))}
      </SettingsGroup>
    </SettingsPage>
  );
}

const aboutKeywords = {
  updates: 'version update upgrade 版本 更新 升级',
  more: 'website github feedback changelog 官网 反馈 更新说明',
} as const;

function AboutSection({ t }: { t: Text }) {
  const language = useLanguageStore((s) => s.language);
  const open = (url: string) => (
    <Button
      size="sm"
      onClick={() => {
        openUrl(url);
      }}
    >
      {t('settings.about.open')}
      <IconArrowUpRight size={14} />
    </Button>
  );
  return (
    <SettingsPage title={t('settings.section.updates')}>
      <SettingsGroup title={t('settings.updates')} keywords={aboutKeywords.updates}>
        <UpdateRow keywords={aboutKeywords.updates} />
      </SettingsGroup>
      <SettingsGroup title={t('settings.about.more')} keywords={aboutKeywords.more}>
        <SettingRow
          label={t('whatsNew.title')}
          hint={t('settings.about.whatsNewDetail')}
          control={
            <Button
              size="sm"
              onClick={() => {
                api.showInMain('whatsNew').catch(() => {});
              }}
            >
              {t('settings.about.show')}
            </Button>
          }
        />
        <SettingRow
          label={t('settings.about.changelog')}
          hint={t('settings.about.changelogDetail')}
          control={open(releaseNotesUrl(language))}
        />
        <SettingRow label={t('settings.about.website')} hint={websiteName} control={open(websiteUrl)} />
        <SettingRow
          label={t('settings.about.feedback')}
          hint={t('settings.about.feedbackDetail')}
          control={open(discussionsUrl)}
        />
      </SettingsGroup>
    </SettingsPage>
  );
}

export interface SettingsSection {
  id: string;
  labelKey: string;
  icon: ComponentType<{ size?: number }>;
  Page: ComponentType<{ t: Text }>;
}

export const settingsSections: readonly SettingsSection[] = [
  { id: 'general', labelKey: 'settings.section.general', icon: IconAdjustmentsHorizontal, Page: GeneralSection },
  { id: 'appearance', labelKey: 'settings.section.appearance', icon: IconPalette, Page: AppearanceSection },
  { id: 'editor', labelKey: 'settings.section.editor', icon: IconPencil, Page: EditorSection },
  { id: 'vault', labelKey: 'settings.section.vault', icon: IconFolders, Page: VaultSection },
  { id: 'export', labelKey: 'settings.section.export', icon: IconFileDownload, Page: ExportSection },
  { id: 'agents', labelKey: 'settings.section.agents', icon: IconPlug, Page: AgentsSection },
  { id: 'shortcuts', labelKey: 'settings.section.shortcuts', icon: IconCommand, Page: ShortcutsSection },
  { id: 'about', labelKey: 'settings.section.updates', icon: IconInfoCircle, Page: AboutSection },
];
