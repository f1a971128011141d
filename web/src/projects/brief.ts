// The texts made from one task line: the work order "Copy for an agent" puts on the
// clipboard, and the page title, page body and rewritten task line of "Give it its own page".
import type { Backlink, Issue, IssueStatus } from '../api';
import { encodeRelPath } from '../editor/links';
import { plainTitle } from './taskModel';

const statusWords: Record<IssueStatus, string> = { todo: 'todo', doing: 'in progress', done: 'done', canceled: 'canceled' };

const maxLinking = 5;
const maxSnippets = 2;
const snippetLength = 200;
export const pageTitleLength = 60;

const collapse = (text: string): string => text.replace(/\s+/g, ' ').trim();

function snippet(text: string): string {
  const chars = Array.from(collapse(text));
  return chars.length > snippetLength ? `${chars.slice(0, snippetLength).join('')}…` : chars.join('');
}

export interface BriefInput {
  issue: Issue;
  projectName: string;
  /** The note the first link of the title names, or null. */
  page: string | null;
  /** The notes linking to the page (empty without a page or when they could not be read). */
  backlinks: readonly Backlink[];
}

/** The self-contained work order for an agent. */
export function agentBrief({ issue, projectName, page, backlinks }: BriefInput): string {
  const lines = [`Work on this issue from the Tamsel project "${projectName}":`, '', `> ${issue.title}`, '', `- Status: ${statusWords[issue.status]}`];
  const facts: string[] = [];
  if (issue.priority !== null) facts.push(`priority: ${issue.priority}`);
  if (issue.due !== null) facts.push(`due: ${issue.due}`);
  if (issue.tags.length > 0) facts.push(`tags: ${issue.tags.map((tag) => `#${tag}`).join(' ')}`);
  if (facts.length > 0) lines.push(`- ${facts.join(' · ')}`);
  lines.push(`- Where it is written: ${issue.rel}, line ${String(issue.line + 1)}`);
  if (page !== null) lines.push(`- Its page: ${page} (read it first)`);
  if (issue.notes.length > 0) {
    lines.push('', 'Decisions and notes already recorded under it:', ...issue.notes.map((note) => `- ${note}`));
  }
  const others = backlinks.filter((link) => link.rel !== issue.rel);
  if (others.length > 0) {
    lines.push('', 'Other notes that link to its page:');
    for (const link of others.slice(0, maxLinking)) {
      lines.push(`- ${link.title} (${link.rel})`, ...link.snippets.slice(0, maxSnippets).map((s) => `  > ${snippet(s)}`));
    }
    if (others.length > maxLinking) lines.push(`- …and ${String(others.length - maxLinking)} more`);
  }
  lines.push(
    '',
    'With the Tamsel MCP tools: read the notes above with read_note, call claim_issue (path, line, text from list_issues) before you start, add_decision for what you decide, and set_issue_status to done when finished.',
  );
  return lines.join('\n');
}

// ---- Its own page ----------------------------------------------------------------------

export interface PromotionSplit {
  /** The title without its trailing source link. */
  taskText: string;
  source: { label: string; target: string } | null;
}

/** A title ending in a Markdown link after some text keeps that link as its source. */
export function splitForPromotion(title: string): PromotionSplit {
  const match = /^(.*\S)\s*\[([^\]]*)\]\(([^)\s]*)\)\s*$/.exec(title);
  if (!match) return { taskText: title, source: null };
  return { taskText: match[1] ?? '', source: { label: match[2] ?? '', target: match[3] ?? '' } };
}

/** The page's title: the plain text, cut to 60 characters and "…" when longer. */
export function pageTitle(plain: string): string {
  const chars = Array.from(plain);
  if (chars.length <= pageTitleLength) return plain;
  return `${chars.slice(0, pageTitleLength).join('').trimEnd()}…`;
}

export interface Promotion {
  title: string;
  body: string;
  /** The task text the line is rewritten around. */
  plain: string;
}

/** The page a task becomes: its title and body; `sourceWord` is "Source" in the page's language. */
export function promotion(issue: Issue, sourceWord: string): Promotion {
  const { taskText, source } = splitForPromotion(issue.title);
  const plain = plainTitle(taskText);
  const title = pageTitle(plain);
  const parts: string[] = [];
  if (title !== plain) parts.push(plain);
  if (source) parts.push(`${sourceWord}: [${plainTitle(source.label)}](${source.target})`);
  if (issue.notes.length > 0) parts.push(issue.notes.map((note) => `- ${note}`).join('\n'));
  return { title, body: parts.join('\n\n'), plain };
}

/** The task line after promotion: a link to its page, then the line's own tokens. */
export function promotedLine(issue: Issue, plain: string, pageRel: string): string {
  const words = [`[${plain}](${encodeRelPath(pageRel)})`, ...issue.tags.map((tag) => `#${tag}`)];
  if (issue.priority !== null) words.push(`!${issue.priority}`);
  if (issue.due !== null) words.push(`@${issue.due}`);
  if (issue.agent !== null) words.push(`+${issue.agent}`);
  if (issue.doneBy !== null) words.push(`✓by:${issue.doneBy}`);
  if (issue.created !== null) words.push(`◷${issue.created}`);
  if (issue.closed !== null && issue.status === 'done') words.push(`✓${issue.closed}`);
  if (issue.closed !== null && issue.status === 'canceled') words.push(`✗${issue.closed}`);
  return words.join(' ');
}
