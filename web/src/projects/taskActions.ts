// The changes the tasks view makes to task lines. Each names the line by the rel, line and
// text it was loaded with, so a line that changed meanwhile is refused by the back end. A
// status change shows at once; when the back end refuses it, the view goes back to what it
// showed before, shows the back end's message and reads the tasks again, so that what is
// on screen is what the file says.
import type { Api, Issue, IssueStatus, Priority, ProjectSummary, UsageEvent } from '../api';
import { errorMessage } from '../api/errors';
import type { Toaster } from '../components/toast';
import { agentBrief, promotedLine, promotion } from './brief';
import { firstLinkedNote, issueKey, projectFor, type DropAction } from './taskModel';

export interface TaskView {
  issues: () => Issue[] | null;
  setIssues: (issues: Issue[]) => void;
  /** Reads the tasks again. */
  reload: () => void;
  /** Reads the project summaries again. */
  reloadProjects: () => void;
  scope: () => string;
  projects: () => readonly ProjectSummary[];
}

export interface TaskActionDeps {
  api: Pick<Api, 'setIssueStatus' | 'setIssuePriority' | 'moveIssue' | 'addIssue' | 'noteBacklinks' | 'createIssueNote' | 'replaceIssueText' | 'removeIssueNotes'>;
  trackUsage: (name: UsageEvent) => void;
  toaster: Toaster;
  text: (key: string, params?: Record<string, string | number>) => string;
  /** Tells the page that notes changed (the tasks view reloads on it too). */
  notesChanged: () => void;
  writeClipboard: (text: Promise<string>) => Promise<void>;
  showPage: (rel: string) => void;
}

export function taskActions(view: TaskView, deps: TaskActionDeps) {
  const fail = (error: unknown) => {
    deps.toaster.show('error', errorMessage(error));
  };
  const changed = (usage: UsageEvent) => {
    deps.trackUsage(usage);
    deps.notesChanged();
    view.reload();
  };

  return {
    async setStatus(issue: Issue, status: IssueStatus): Promise<void> {
      const before = view.issues();
      if (before) view.setIssues(before.map((i) => (issueKey(i) === issueKey(issue) ? { ...i, status } : i)));
      try {
        await deps.api.setIssueStatus(issue.rel, issue.line, issue.text, status);
      } catch (error) {
        if (before) view.setIssues(before);
        fail(error);
        view.reload();
        return;
      }
      changed('issue_status');
      view.reloadProjects();
    },

    async setPriority(issue: Issue, priority: Priority | null): Promise<void> {
      if (issue.priority === priority) return;
      try {
        await deps.api.setIssuePriority(issue.rel, issue.line, issue.text, priority);
      } catch (error) {
        fail(error);
        view.reload();
        return;
      }
      changed('issue_priority');
    },

    async drop(issue: Issue, action: DropAction): Promise<void> {
      if (action.kind === 'none') return;
      if (action.kind === 'status') {
        await this.setStatus(issue, action.status);
        return;
      }
      try {
        await deps.api.moveIssue(issue.rel, issue.line, issue.text, action.targetLine, action.targetText, action.after);
        deps.trackUsage('issue_move');
        deps.notesChanged();
      } catch (error) {
        fail(error);
      }
      view.reload();
    },

    /** Adds a task to the scope's project; false (the text stays in the field) on failure. */
    async add(text: string, status: IssueStatus): Promise<boolean> {
      try {
        await deps.api.addIssue(view.scope(), text, status);
      } catch (error) {
        fail(error);
        return false;
      }
      changed('issue_add');
      view.reloadProjects();
      return true;
    },

    async copyBrief(issue: Issue): Promise<void> {
      const page = firstLinkedNote(issue.title);
      const text = (async () => {
        const backlinks = page === null ? [] : await deps.api.noteBacklinks(page).catch(() => []);
        const projectName = projectFor(issue, view.scope(), view.projects())?.name ?? '';
        return agentBrief({ issue, projectName, page, backlinks });
      })();
      try {
        await deps.writeClipboard(text);
      } catch (error) {
        fail(error);
        return;
      }
      deps.trackUsage('issue_brief');
      deps.toaster.show('success', deps.text('projects.briefCopied'));
    },

    async promote(issue: Issue): Promise<void> {
      const project = projectFor(issue, view.scope(), view.projects());
      if (!project) return;
      const page = promotion(issue, deps.text('projects.source'));
      try {
        const pageRel = await deps.api.createIssueNote(project.rel, page.title, page.body);
        const line = promotedLine(issue, page.plain, pageRel);
        await deps.api.replaceIssueText(issue.rel, issue.line, issue.text, line);
        if (issue.notes.length > 0) await deps.api.removeIssueNotes(issue.rel, issue.line, line.trim()).catch(() => 0);
        deps.trackUsage('issue_promote');
        deps.notesChanged();
        view.reload();
        view.reloadProjects();
        deps.showPage(pageRel);
      } catch (error) {
        fail(error);
        view.reload();
      }
    },
  };
}

export type TaskActions = ReturnType<typeof taskActions>;
