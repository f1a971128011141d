// @vitest-environment happy-dom
// Find and replace in the real editor: matching, stepping, replacing and its undo.
import type { Editor } from '@tiptap/core';
import { closeHistory, undo } from '@tiptap/pm/history';
import { afterEach, describe, expect, it } from 'vitest';
import { findState, replaceAll, replaceCurrent, setFind, stepMatch } from './findReplace';
import { loadMarkdown, writeMarkdown } from './markdown';
import { makeEditor } from './testEditor';

let editor: Editor;
afterEach(() => {
  editor.destroy();
});

function load(markdown: string): void {
  editor = makeEditor();
  loadMarkdown(editor, markdown, []);
  editor.view.dispatch(closeHistory(editor.state.tr));
}

const count = () => findState(editor.state).matches.length;
const selected = () => editor.state.doc.textBetween(editor.state.selection.from, editor.state.selection.to);

describe('matching', () => {
  it.each([
    ['The theme', 'the', false, 2],
    ['The theme', 'the', true, 1],
    ['The theme', 'THE', false, 2],
    ['aaaa', 'aa', false, 2],
    ['', 'x', false, 0],
    ['one\\\ntwo', 'one\uFFFCtwo', false, 0],
    ['a $x$ b', 'a \uFFFC b', false, 0],
    ['**bold**and plain', 'dand', false, 1],
  ])('%j with %j (case %s) finds %i', (markdown, query, caseSensitive, expected) => {
    load(markdown);
    setFind(editor.view, { query, caseSensitive });
    expect(count()).toBe(expected);
  });

  it('never matches across a hard break or a formula', () => {
    load('one\\\ntwo and a $x$ b');
    for (const query of ['onetwo', 'one two', 'a  b', 'ab']) {
      setFind(editor.view, { query });
      expect(count(), query).toBe(0);
    }
    setFind(editor.view, { query: 'two' });
    expect(count()).toBe(1);
  });

  it('follows edits while a query is set, keeping the index within the matches', () => {
    load('cat cat cat');
    setFind(editor.view, { query: 'cat' });
    stepMatch(editor.view, 1, false);
    stepMatch(editor.view, 1, false);
    expect(findState(editor.state).index).toBe(2);
    editor.commands.setContent('<p>cat dog</p>');
    expect(findState(editor.state)).toMatchObject({ index: 0 });
    expect(count()).toBe(1);
  });

  it('draws the matches and the current one', () => {
    load('the the');
    setFind(editor.view, { query: 'the' });
    const dom = editor.view.dom;
    expect(dom.querySelectorAll('.find-match')).toHaveLength(2);
    expect(dom.querySelectorAll('.find-match-current')).toHaveLength(1);
    setFind(editor.view, { query: '' });
    expect(dom.querySelectorAll('.find-match')).toHaveLength(0);
  });
});

describe('next and previous', () => {
  it('wraps around both ways and selects the match', () => {
    load('x1 x2 x3');
    setFind(editor.view, { query: 'x' });
    expect(count()).toBe(3);
    stepMatch(editor.view, 1, false);
    stepMatch(editor.view, 1, false);
    expect(findState(editor.state).index).toBe(2);
    stepMatch(editor.view, 1, false);
    expect(findState(editor.state).index).toBe(0);
    expect(editor.state.selection.from).toBe(findState(editor.state).matches[0]?.from);
    expect(selected()).toBe('x');
    stepMatch(editor.view, -1, false);
    expect(findState(editor.state).index).toBe(2);
  });
});

describe('replace', () => {
  it('replaces all in one undo step', () => {
    load('aaa');
    setFind(editor.view, { query: 'a' });
    replaceAll(editor.view, 'b');
    expect(writeMarkdown(editor)).toBe('bbb');
    expect(count()).toBe(0);
    undo(editor.state, editor.view.dispatch);
    expect(writeMarkdown(editor)).toBe('aaa');
  });

  it('keeps the marks of the replaced text', () => {
    load('x **a** y');
    setFind(editor.view, { query: 'a' });
    replaceCurrent(editor.view, 'b', false);
    expect(writeMarkdown(editor)).toBe('x **b** y');
  });

  it('replaces the current match and moves to the one now at its index', () => {
    load('a1 a2 a3');
    setFind(editor.view, { query: 'a' });
    stepMatch(editor.view, 1, false);
    replaceCurrent(editor.view, 'b', false);
    expect(writeMarkdown(editor)).toBe('a1 b2 a3');
    expect(findState(editor.state).index).toBe(1);
    expect(editor.state.doc.textBetween(editor.state.selection.from, editor.state.selection.to + 1)).toBe('a3');
  });

  it('changes nothing for an empty replacement', () => {
    load('aaa');
    setFind(editor.view, { query: 'a' });
    replaceAll(editor.view, '');
    replaceCurrent(editor.view, '', false);
    expect(writeMarkdown(editor)).toBe('aaa');
  });
});
