// What the page makes of the agent log: each event's category and sentence, the stretches of
// work the activity window tells the story in, who is present right now, which notes an agent
// is touching, which writes are still for the user's review, and the texts of durations and
// of a task's closing time. Plain functions over plain data; the stores and views sit on top.
import type { AgentWrite, Event } from '../api';
import type { TextParams } from '../text';

export type TextFn = (key: string, params?: TextParams) => string;

export type EventCategory = 'claim' | 'edit' | 'status' | 'refused' | 'read' | 'look' | 'move' | 'delete' | 'show' | 'other';

const readTools = new Set(['read_note', 'read_section', 'get_outline', 'get_backlinks', 'get_daily_note']);
const lookTools = new Set(['search_notes', 'list_notes', 'list_tasks', 'list_projects', 'list_issues', 'next_issue', 'vault_info']);

export function eventCategory(event: Event): EventCategory {
  switch (event.kind) {
    case 'claim':
      return 'claim';
    case 'write':
      return 'edit';
    case 'status':
      return 'status';
    case 'call': {
      if (!event.ok) return 'refused';
      const tool = event.tool;
      if (readTools.has(tool)) return 'read';
      if (lookTools.has(tool)) return 'look';
      if (tool === 'rename_note' || tool === 'move_note') return 'move';
      if (tool === 'delete_note') return 'delete';
      if (tool === 'open_in_app') return 'show';
      if (tool === 'create_folder') return 'edit';
      return 'other';
    }
  }
}

/** A note's name as the user sees it: its file name without ".md". */
export function noteName(rel: string): string {
  const last = rel.slice(rel.lastIndexOf('/') + 1);
  return last.toLowerCase().endsWith('.md') ? last.slice(0, -3) : last;
}

/** The note an event is about (for opening it and for marks); status events have none. */
export function eventRel(event: Event): string | null {
  if (event.kind === 'status') return null;
  return event.rel ?? null;
}

export function eventSentence(event: Event, t: TextFn): string {
  const who = event.agent;
  if (event.kind === 'status') {
    const text = event.text.trim();
    return text === '' ? t('activity.statusDone', { who }) : t('activity.status', { who, text });
  }
  const tool = event.kind === 'call' ? event.tool : '';
  const rel = eventRel(event);
  const note = event.kind === 'claim' ? event.title : rel !== null ? noteName(rel) : tool;
  return t(`activity.${eventCategory(event)}`, { who, note, tool });
}

// ---------------------------------------------------------------------------------------------
// Stretches of work.

export interface Stretch {
  agent: string;
  status: string | null;
  start: number;
  end: number;
  /** Newest first. */
  events: Event[];
}

/** How long an agent may pause before its work counts as a new stretch. */
export const stretchGapMs = 15 * 60_000;

/** The stretches of work in `events` (given newest first), newest end first. */
export function activitySegments(events: readonly Event[]): Stretch[] {
  const open = new Map<string, Stretch>();
  const done: Stretch[] = [];
  const close = (agent: string) => {
    const stretch = open.get(agent);
    if (!stretch) return;
    open.delete(agent);
    if (stretch.events.length > 0 || stretch.status !== null) done.push(stretch);
  };
  for (let i = events.length - 1; i >= 0; i--) {
    const event = events[i];
    if (!event) continue;
    const current = open.get(event.agent);
    if (current && event.at - current.end > stretchGapMs) close(event.agent);
    if (event.kind === 'status') {
      close(event.agent);
      const text = event.text.trim();
      if (text !== '') open.set(event.agent, { agent: event.agent, status: text, start: event.at, end: event.at, events: [] });
      continue;
    }
    let stretch = open.get(event.agent);
    if (!stretch) {
      stretch = { agent: event.agent, status: null, start: event.at, end: event.at, events: [] };
      open.set(event.agent, stretch);
    }
    stretch.end = event.at;
    stretch.events.unshift(event);
  }
  for (const agent of [...open.keys()]) close(agent);
  // Stable: stretches that end together keep the order they closed in.
  return done.sort((a, b) => b.end - a.end);
}

/** The line a stretch is headed by: its status, else the sentence of its earliest edit or
 *  claim, else of its earliest event; italic when it is not a status. */
export function stretchHeadline(stretch: Stretch, t: TextFn): { text: string; italic: boolean } {
  if (stretch.status !== null) return { text: stretch.status, italic: false };
  const oldestFirst = [...stretch.events].reverse();
  const first = oldestFirst.find((e) => e.kind === 'claim' || eventCategory(e) === 'edit') ?? oldestFirst[0];
  return { text: first ? eventSentence(first, t) : '', italic: true };
}

/** A stretch's length: "under a minute", "{n} min" or "{h} h {m} min". */
export function durationText(ms: number, t: TextFn): string {
  const minutes = Math.round(ms / 60_000);
  if (minutes < 1) return t('activity.moments');
  if (minutes < 60) return t('activity.minutes', { count: minutes });
  return t('activity.hours', { count: Math.floor(minutes / 60), minutes: minutes % 60 });
}

// ---------------------------------------------------------------------------------------------
// Presence and touched notes.

export interface Presence {
  agent: string;
  status: string | null;
  last: Event;
}

export type PresenceMap = Record<string, Presence>;

export interface Touch {
  agent: string;
  at: number;
  edit: boolean;
}

export type TouchedMap = Record<string, Touch>;

/** An agent counts as present this long after its last event, or longer while it has said
 *  what it is doing. */
export const presenceMs = 20_000;
export const presenceWithStatusMs = 60_000;
export const touchMs = 60_000;

export function updatePresence(presence: PresenceMap, events: readonly Event[]): PresenceMap {
  const next: PresenceMap = { ...presence };
  for (const event of events) {
    let status = next[event.agent]?.status ?? null;
    if (event.kind === 'status') {
      const text = event.text.trim();
      status = text === '' ? null : text;
    }
    next[event.agent] = { agent: event.agent, status, last: event };
  }
  return next;
}

/** The agents present at `now`, the one heard from last first. */
export function activeAgents(presence: PresenceMap, now: number): Presence[] {
  return Object.values(presence)
    .filter((p) => now - p.last.at < (p.status !== null ? presenceWithStatusMs : presenceMs))
    .sort((a, b) => b.last.at - a.last.at);
}

/** The touched notes at `now`, after `events`: refused calls and deletes mark nothing. */
export function updateTouched(touched: TouchedMap, events: readonly Event[], now: number): TouchedMap {
  const next: TouchedMap = {};
  for (const [rel, touch] of Object.entries(touched)) if (now - touch.at < touchMs) next[rel] = touch;
  for (const event of events) {
    const rel = eventRel(event);
    if (rel === null || now - event.at >= touchMs) continue;
    const category = eventCategory(event);
    if (category === 'refused' || category === 'delete') continue;
    next[rel] = { agent: event.agent, at: event.at, edit: category === 'edit' || category === 'move' };
  }
  return next;
}

// ---------------------------------------------------------------------------------------------
// Review.

export type PendingMap = Record<string, { agent: string; at: number }>;

/** `pending` with the writes that came after the baseline and after the user last saw the
 *  note; each note keeps its newest write. */
export function mergeWrites(writes: readonly AgentWrite[], baseline: number, seen: Record<string, number>, pending: PendingMap): PendingMap {
  const next: PendingMap = { ...pending };
  for (const write of writes) {
    if (write.at <= baseline || write.at <= (seen[write.rel] ?? 0)) continue;
    const held = next[write.rel];
    if (held === undefined || held.at < write.at) next[write.rel] = { agent: write.agent, at: write.at };
  }
  return next;
}

// ---------------------------------------------------------------------------------------------
// A task's closing time.

const closedPattern = /^(\d{4})-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2}))?$/;

/**
 * The last moment of the minute a task was closed in, local time: "2026-12-04" is the end of
 * that day, "2026-12-04T10:30" the end of that minute. A value that is no real date is null.
 */
export function closedMs(closed: string | null): number | null {
  const match = closed === null ? null : closedPattern.exec(closed.trim());
  if (!match) return null;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const hour = match[4] === undefined ? 23 : Number(match[4]);
  const minute = match[5] === undefined ? 59 : Number(match[5]);
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59) return null;
  const date = new Date(year, month - 1, day, hour, minute, 59, 999);
  // 31 February rolls over into March: such a value names no day.
  if (date.getFullYear() !== year || date.getMonth() !== month - 1 || date.getDate() !== day) return null;
  return date.getTime();
}

// ---------------------------------------------------------------------------------------------
// Times on screen, in the system's locale.

export function clockTime(ms: number): string {
  return new Date(ms).toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' });
}

export function dayHeading(ms: number): string {
  return new Date(ms).toLocaleDateString(undefined, { weekday: 'short', month: 'long', day: 'numeric' });
}

/** One change made by someone else to a note, as the change dialog shows it. */
export interface ChangeMark {
  rel: string;
  /** The agent that made it; none for another program. */
  by: string | null;
  before: string;
  after: string;
  at: number;
}
