// The JSON shapes the back end answers and takes: command results, event payloads and the
// enumerations that travel as fixed strings. Members are listed in the order the back end
// writes them; an absent optional member arrives as null.

export type AppErrorKind =
  | 'no_vault'
  | 'vault_missing'
  | 'not_found'
  | 'invalid_path'
  | 'invalid_input'
  | 'io'
  | 'conflict'
  | 'network'
  | 'other';

export type Theme = 'system' | 'light' | 'dark';
export type LightPalette = 'default' | 'paper' | 'paper-textured';
export type DarkPalette = 'default' | 'basalt' | 'tokyo-techno' | 'early-ember' | 'neon-noir';
export type Language = 'en' | 'zh-CN';

export interface Typography {
  fontSize: 'small' | 'normal' | 'large' | 'larger';
  lineWidth: 'narrow' | 'medium' | 'wide';
  lineHeight: 'compact' | 'normal' | 'loose';
}

export interface PdfSettings {
  paper: 'system' | 'a4' | 'letter' | 'a5';
  margins: 'narrow' | 'normal' | 'wide';
}

export type ImageUploadMode = 'local' | 'custom';

export interface ImageUpload {
  mode: ImageUploadMode;
  command: string;
}

export interface TreeNode {
  name: string;
  rel: string;
  kind: 'folder' | 'note';
  children: TreeNode[] | null;
  modifiedMs: number;
}

export interface SettingsView {
  theme: Theme;
  lightPalette: LightPalette;
  darkPalette: DarkPalette;
  language: Language;
  outlineSound: boolean;
  cursorAnimation: boolean;
  imageUpload: ImageUpload;
  vaultPath: string | null;
  vaultName: string | null;
}

export interface OpenedVault {
  root: string;
  name: string;
  tree: TreeNode[];
  theme: Theme;
  lightPalette: LightPalette;
  darkPalette: DarkPalette;
  outlineSound: boolean;
  cursorAnimation: boolean;
  imageUpload: ImageUpload;
}

export interface PathChange {
  from: string;
  to: string;
}

export interface MoveResult {
  next: string;
  rewrites: PathChange[];
  files: string[];
}

export type SaveOutcome =
  | { kind: 'saved' }
  | { kind: 'merged'; text: string; by: string | null }
  | { kind: 'kept'; by: string | null };

export interface HistoryEntry {
  timestamp: number;
  size: number;
  agent: string | null;
}

export interface NoteHead {
  rel: string;
  text: string;
}

export interface UnusedAsset {
  name: string;
  size: number;
}

export interface Backlink {
  rel: string;
  title: string;
  snippets: string[];
  count: number;
}

export interface MentionLine {
  line: number;
  text: string;
}

export interface UnlinkedMention {
  rel: string;
  title: string;
  lines: MentionLine[];
  count: number;
}

export interface GraphNode {
  rel: string;
  title: string;
}

export interface GraphEdge {
  from: string;
  to: string;
}

export interface LinkGraph {
  nodes: GraphNode[];
  edges: GraphEdge[];
}

export interface TagCount {
  tag: string;
  count: number;
}

export interface SearchHit {
  rel: string;
  title: string;
  snippet: string;
  titleMatch: boolean;
  term: string;
}

export interface VaultSearchPart {
  text: string;
  hit: boolean;
}

export interface VaultSearchLine {
  line: number;
  parts: VaultSearchPart[];
  reveal: string;
}

export interface VaultSearchNote {
  rel: string;
  title: string;
  titleMatch: boolean;
  lines: VaultSearchLine[];
  more: number;
}

export interface VaultSearchResult {
  notes: VaultSearchNote[];
  totalLines: number;
  totalNotes: number;
}

export type IssueStatus = 'todo' | 'doing' | 'done' | 'canceled';
export type Priority = 'urgent' | 'high' | 'medium' | 'low';

export interface Issue {
  rel: string;
  line: number;
  text: string;
  title: string;
  status: IssueStatus;
  priority: Priority | null;
  due: string | null;
  tags: string[];
  agent: string | null;
  doneBy: string | null;
  created: string | null;
  closed: string | null;
  notes: string[];
  depth: number;
}

export interface ProjectSummary {
  rel: string;
  name: string;
  todo: number;
  doing: number;
  done: number;
  canceled: number;
}

export interface IssueContext {
  start: number;
  end: number;
  line: number;
  heading: string | null;
  text: string;
  rev: string;
}

/** One line of a vault's agent log. */
export type Event =
  | { kind: 'claim'; at: number; agent: string; rel: string; title: string }
  | { kind: 'write'; at: number; agent: string; rel: string; before: number | null }
  | { kind: 'call'; at: number; agent: string; tool: string; rel: string | null; ok: boolean }
  | { kind: 'status'; at: number; agent: string; text: string };

export interface EventsPage {
  events: Event[];
  offset: number;
}

export interface AgentWrite {
  rel: string;
  agent: string;
  at: number;
}

export interface TaskChange {
  rel: string;
  before: string | null;
  after: string | null;
}

export type CliAccess = 'off' | 'readOnly' | 'readWrite' | 'full';

export interface Session {
  pid: number;
  vault: string;
  client: string;
  startedMs: number;
}

export interface McpActivity {
  lastClient: string;
  lastSeenMs: number;
  sessions: number;
}

export interface McpServerStatus {
  running: boolean;
  port: number;
  activity: McpActivity | null;
  token: string;
}

export interface McpStatus {
  vaultPath: string | null;
  access: CliAccess;
  sessions: Session[];
  executable: string;
  installedAt: string | null;
  server: McpServerStatus;
}

export interface CliInstall {
  path: string;
  onPath: boolean;
}

export interface BackupSuggestion {
  label: string;
  path: string;
}

export interface BackupRecord {
  atMs: number;
  ok: boolean;
  detail: string;
  size: number;
}

export interface BackupStatus {
  folder: string | null;
  suggestions: BackupSuggestion[];
  last: BackupRecord | null;
}

export type ExportKind = 'pdf' | 'html' | 'clipboard';

export interface PrintJob {
  id: number;
  markdown: string;
  vaultRoot: string;
  pageMarginMm: number | null;
}

export interface RichText {
  html: string;
  plain: string;
}

/** What "tamsel-export-done" says: the written file and the pictures it holds only as blanks. */
export interface ExportDone {
  path: string;
  missingImages: string[];
}

/** A heading of a printed document; `parent` is the index of its parent heading. */
export interface OutlineEntry {
  text: string;
  parent: number;
}

export interface ExternalNote {
  path: string;
  title: string;
}

export type SourceKind = 'obsidian' | 'logseq' | 'iaWriter' | 'markdown';

export interface ImportSource {
  kind: SourceKind;
  name: string;
  path: string;
  notes: number;
}

export interface ImportReport {
  folder: string;
  notes: number;
  images: number;
  files: number;
  unresolved: number;
}

export interface ImageData {
  data: string;
  extension: string;
}

export type OpenLink =
  | { kind: 'note'; rel: string; text: string | null }
  | { kind: 'folder'; rel: string }
  | { kind: 'search'; query: string }
  | { kind: 'invalid'; reason: string };
