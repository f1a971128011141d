// Task tokens: in a task item, a "!" priority or "@" date typed before the caret is completed
// as ghost text ("@tom" shows "orrow → 2025-01-03"); Tab puts the completion in place.
import { Extension } from '@tiptap/core';
import { Plugin, PluginKey, type EditorState } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type EditorView } from '@tiptap/pm/view';

export interface TaskTokenHint {
  /** Offset of the token's "!" or "@" in the text examined. */
  from: number;
  ghost: string;
  completion: string;
}

const PRIORITIES = ['urgent', 'high', 'medium', 'low'] as const;
const PRIORITY_ZH: Array<[string, (typeof PRIORITIES)[number]]> = [
  ['紧急', 'urgent'],
  ['高', 'high'],
  ['中', 'medium'],
  ['低', 'low'],
];
const WEEKDAYS = ['sunday', 'monday', 'tuesday', 'wednesday', 'thursday', 'friday', 'saturday'];
const ZH_DAYS = ['日', '一', '二', '三', '四', '五', '六'];

const pad = (n: number): string => String(n).padStart(2, '0');
const isoDate = (d: Date): string => `${String(d.getFullYear())}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
const plusDays = (d: Date, n: number): Date => new Date(d.getFullYear(), d.getMonth(), d.getDate() + n);
/** The next such weekday, 1 to 7 days ahead. */
const nextWeekday = (today: Date, day: number): Date => plusDays(today, (day - today.getDay() + 7) % 7 || 7);
/** That weekday in the week starting next Monday. */
const weekdayNextWeek = (today: Date, day: number): Date => plusDays(nextWeekday(today, 1), (day + 6) % 7);

/** The words an "@" token completes, in the order they are tried, each with its date. */
function dateWords(today: Date): Array<[string, Date]> {
  const words: Array<[string, Date]> = [
    ['today', today],
    ['tomorrow', plusDays(today, 1)],
    ['今天', today],
    ['明天', plusDays(today, 1)],
    ['后天', plusDays(today, 2)],
    ['大后天', plusDays(today, 3)],
    ['next week', nextWeekday(today, 1)],
    ['下周', nextWeekday(today, 1)],
  ];
  WEEKDAYS.forEach((name, day) => {
    words.push([name, nextWeekday(today, day)], [`next ${name}`, weekdayNextWeek(today, day)]);
  });
  ZH_DAYS.forEach((x, day) => {
    words.push(
      [`周${x}`, nextWeekday(today, day)],
      [`下周${x}`, weekdayNextWeek(today, day)],
      [`星期${x}`, nextWeekday(today, day)],
      [`下星期${x}`, weekdayNextWeek(today, day)],
    );
  });
  words.push(['周天', nextWeekday(today, 0)], ['星期天', nextWeekday(today, 0)], ['下周天', weekdayNextWeek(today, 0)]);
  return words;
}

function priorityHint(body: string): Omit<TaskTokenHint, 'from'> | null {
  if (body === '') return null;
  const lower = body.toLowerCase();
  const word = PRIORITIES.find((w) => w.startsWith(lower));
  if (word) return word === lower ? null : { ghost: word.slice(lower.length), completion: `!${word}` };
  const zh = PRIORITY_ZH.find(([w]) => w.startsWith(body));
  if (!zh) return null;
  return { ghost: `${zh[0].slice(body.length)} → !${zh[1]}`, completion: `!${zh[1]}` };
}

function dateHint(body: string, today: Date): Omit<TaskTokenHint, 'from'> | null {
  if (body === '' || /^\d{4}-\d{2}-\d{2}$/.test(body)) return null;
  const hint = (rest: string, d: Date) => ({ ghost: `${rest} → ${isoDate(d)}`, completion: `@${isoDate(d)}` });
  const lower = body.toLowerCase();
  const rel = /^(\+)?(\d{1,3})(d|天|w|周)?$/.exec(lower);
  if (rel) {
    if (!rel[1] && !rel[3]) return null;
    const n = Number(rel[2]) * (rel[3] === 'w' || rel[3] === '周' ? 7 : 1);
    return hint('', plusDays(today, n));
  }
  const md = /^(\d{1,2})[-/](\d{1,2})$/.exec(lower);
  if (md) {
    const month = Number(md[1]) - 1;
    const day = Number(md[2]);
    const at = (year: number): Date | null => {
      const d = new Date(year, month, day);
      return d.getMonth() === month && d.getDate() === day ? d : null;
    };
    const start = new Date(today.getFullYear(), today.getMonth(), today.getDate());
    let d = at(today.getFullYear());
    if (d && d < start) d = at(today.getFullYear() + 1);
    return d ? hint('', d) : null;
  }
  if (/^[a-z]$/.test(lower)) return null;
  const found = dateWords(today).find(([w]) => w.startsWith(lower));
  return found ? hint(found[0].slice(lower.length), found[1]) : null;
}

/** The completion for the token ending the text before the caret, if there is one. */
export function taskTokenHint(before: string, today: Date): TaskTokenHint | null {
  const m = /(?:^|\s)([!@])((?:next )?[^\s!@]*)$/.exec(before);
  if (!m) return null;
  const sigil = m[1] ?? '';
  const body = m[2] ?? '';
  const from = before.length - body.length - 1;
  const hint = sigil === '!' ? priorityHint(body) : dateHint(body, today);
  return hint ? { from, ...hint } : null;
}

export const taskTokensKey = new PluginKey('taskTokens');

/** The hint at the caret, with the document range its token covers. */
function caretHint(state: EditorState, today: Date): (TaskTokenHint & { start: number; caret: number }) | null {
  const { selection } = state;
  if (!selection.empty) return null;
  const $at = selection.$from;
  if ($at.parent.type.name !== 'paragraph' || $at.depth < 2 || $at.node($at.depth - 1).type.name !== 'taskItem') return null;
  const after = $at.parent.textBetween($at.parentOffset, $at.parent.content.size, '\n', '\uFFFC');
  if (after !== '' && !/^\s/.test(after)) return null;
  const before = $at.parent.textBetween(0, $at.parentOffset, '\n', '\uFFFC');
  const hint = taskTokenHint(before, today);
  return hint ? { ...hint, start: $at.start() + hint.from, caret: selection.from } : null;
}

export const TaskTokens = Extension.create<{ now: () => Date }>({
  name: 'taskTokens',
  // Ahead of the list keymap, whose Tab would indent the item.
  priority: 1000,
  addOptions() {
    return { now: () => new Date() };
  },
  addProseMirrorPlugins() {
    const now = () => this.options.now();
    // No hint while an input method composes: the view says so, the state does not.
    let view: EditorView | null = null;
    return [
      new Plugin({
        key: taskTokensKey,
        view: (v) => {
          view = v;
          return { destroy: () => { view = null; } };
        },
        props: {
          decorations: (state) => {
            if (view?.composing) return null;
            const hint = caretHint(state, now());
            if (!hint) return null;
            const ghost = Decoration.widget(
              hint.caret,
              () => {
                const span = document.createElement('span');
                span.className = 'task-token-ghost';
                span.textContent = hint.ghost;
                return span;
              },
              { side: 1, key: `task-token:${hint.ghost}` },
            );
            return DecorationSet.create(state.doc, [ghost]);
          },
          handleKeyDown: (v, event) => {
            if (event.key !== 'Tab' || event.shiftKey || event.altKey || event.ctrlKey || event.metaKey) return false;
            if (v.composing) return false;
            const hint = caretHint(v.state, now());
            if (!hint) return false;
            v.dispatch(v.state.tr.insertText(hint.completion, hint.start, hint.caret));
            return true;
          },
        },
      }),
    ];
  },
});
