import { describe, expect, test } from 'vitest';

import { agentIconFiles } from './agentIconFiles';
import { agentIconId, agentInitial, colouredAgentIcons } from './agentIcons';

describe('agent marks', () => {
  test.each([
    ['Claude Code', 'claudecode'],
    ['claude_code', 'claudecode'],
    ['claude-desktop', 'claude'],
    ['Gemini CLI', 'geminicli'],
    ['gemini', 'gemini'],
    ['ChatGPT', 'openai'],
    ['GitHub Copilot', 'githubcopilot'],
    ['Visual Studio Code', 'githubcopilot'],
    ['vscode', 'githubcopilot'],
    ['VS Code', null],
    ['Codeium', 'windsurf'],
    ['Moonshot', 'kimi'],
    ['amp', 'amp'],
    ['amp-cli', 'amp'],
    ['campaign', null],
    ['Z.ai', 'zhipu'],
    ['pi', 'pi'],
    ['pipeline', null],
    ['Roo', 'roocode'],
    ['roo-code', 'roocode'],
    ['Code Buddy', 'codebuddy'],
    ['open hands', 'openhands'],
    ['LM Studio', 'lmstudio'],
    ['my-dify', 'dify'],
    ['notdify', null],
    ['LobeChat', 'lobehub'],
    ['über', null],
  ])('%j shows %j', (name, id) => {
    expect(agentIconId(name)).toBe(id);
  });

  test.each([
    ['VS Code', 'V'],
    ['campaign', 'C'],
    ['über', 'Ü'],
    ['  9lives', '9'],
    ['…', '?'],
    ['', '?'],
  ])('the square of %j shows %j', (name, letter) => {
    expect(agentInitial(name)).toBe(letter);
  });

  test('every icon has its file, in colour exactly for the coloured ones', () => {
    const ids = Object.keys(agentIconFiles);
    expect(ids).toHaveLength(36);
    for (const id of ids) {
      const file = agentIconFiles[id as keyof typeof agentIconFiles];
      expect(file.includes('-color'), id).toBe(colouredAgentIcons.has(id as keyof typeof agentIconFiles));
    }
  });
});
