// The settings window's pure rules: the search over every setting, the typography record
// as the controls know it, and how a backup's size is written.
import type { Typography } from '../api';

/** The query as matched: the field's text trimmed and lower-cased. */
export function normaliseQuery(text: string): string {
  return text.trim().toLowerCase();
}

/**
 * Whether a query finds one of `texts` (labels, hints, keywords): an empty query finds
 * everything; otherwise the query must be contained in one of them, lower-cased.
 */
export function matchesQuery(query: string, ...texts: (string | undefined)[]): boolean {
  if (query === '') return true;
  return texts.some((text) => text !== undefined && text.toLowerCase().includes(query));
}

/** Search words of the groups, in English and Chinese, matched in either language. */
export const groupKeywords = {
  language: 'language 语言',
  privacy: 'privacy telemetry statistics 隐私 统计 遥测',
  theme: 'theme dark light system 主题 深色 浅色 模式',
  palette: 'palette colour color 配色 颜色',
  typography: 'font size width line height 字号 行宽 行高 排版',
  writing: 'focus typewriter 专注 打字机 写作',
  imageUpload: 'image upload picgo 图片 上传 图床',
  location: 'vault folder path 仓库 笔记库 文件夹 路径',
  backup: 'backup zip icloud dropbox 备份',
  import: 'import obsidian logseq typora 导入',
  agents: 'mcp agent agents server access claude codex 智能体 服务器 权限',
  pdf: 'pdf export paper margin a4 letter 导出 纸张 页边距',
  shortcuts: 'keyboard keys 快捷键 按键',
} as const;

export const rowKeywords = {
  cursorAnimation: 'caret 光标',
  outlineSound: 'sound 音效',
  uploadCommand: 'picgo command 命令',
  backupSuggestions: 'icloud dropbox',
} as const;

const fontSizes = ['small', 'normal', 'large', 'larger'] as const;
const lineWidths = ['narrow', 'medium', 'wide'] as const;
const lineHeights = ['compact', 'normal', 'loose'] as const;

export const defaultTypography: Typography = { fontSize: 'normal', lineWidth: 'wide', lineHeight: 'normal' };

function oneOf<T extends string>(allowed: readonly T[], value: unknown, fallback: T): T {
  return allowed.find((a) => a === value) ?? fallback;
}

/** A typography record from the back end, each member that is missing or unknown set to its default. */
export function normaliseTypography(value: unknown): Typography {
  const v = (typeof value === 'object' && value !== null ? value : {}) as Record<string, unknown>;
  return {
    fontSize: oneOf(fontSizes, v.fontSize, defaultTypography.fontSize),
    lineWidth: oneOf(lineWidths, v.lineWidth, defaultTypography.lineWidth),
    lineHeight: oneOf(lineHeights, v.lineHeight, defaultTypography.lineHeight),
  };
}

/** A backup's size: whole kilobytes (at least 1) below one megabyte, megabytes with one decimal above. */
export function formatBackupSize(bytes: number): string {
  if (bytes < 1_048_576) return `${String(Math.max(1, Math.round(bytes / 1024)))} KB`;
  return `${(bytes / 1_048_576).toFixed(1)} MB`;
}

/** The last segment of a path split at "/" or "\". */
export function lastSegment(path: string): string {
  const parts = path.split(/[/\\]/).filter((p) => p !== '');
  return parts.at(-1) ?? path;
}
