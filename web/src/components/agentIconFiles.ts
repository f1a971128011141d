// The files of the 36 agent brand icons (MIT-licensed drawings in a 24 × 24 box), each
// emitted as an asset of its own and loaded only when a mark shows it.
import type { AgentIconId } from './agentIcons';

import claudeUrl from '@lobehub/icons-static-svg/icons/claude-color.svg?url';
import codexUrl from '@lobehub/icons-static-svg/icons/codex-color.svg?url';
import geminiUrl from '@lobehub/icons-static-svg/icons/gemini-color.svg?url';
import qwenUrl from '@lobehub/icons-static-svg/icons/qwen-color.svg?url';
import deepseekUrl from '@lobehub/icons-static-svg/icons/deepseek-color.svg?url';
import kimiUrl from '@lobehub/icons-static-svg/icons/kimi-color.svg?url';
import devinUrl from '@lobehub/icons-static-svg/icons/devin-color.svg?url';
import ampUrl from '@lobehub/icons-static-svg/icons/amp-color.svg?url';
import mistralUrl from '@lobehub/icons-static-svg/icons/mistral-color.svg?url';
import zhipuUrl from '@lobehub/icons-static-svg/icons/zhipu-color.svg?url';
import kiroUrl from '@lobehub/icons-static-svg/icons/kiro-color.svg?url';
import traeUrl from '@lobehub/icons-static-svg/icons/trae-color.svg?url';
import claudecodeUrl from '@lobehub/icons-static-svg/icons/claudecode-color.svg?url';
import geminicliUrl from '@lobehub/icons-static-svg/icons/geminicli-color.svg?url';
import qoderUrl from '@lobehub/icons-static-svg/icons/qoder-color.svg?url';
import codebuddyUrl from '@lobehub/icons-static-svg/icons/codebuddy-color.svg?url';
import junieUrl from '@lobehub/icons-static-svg/icons/junie-color.svg?url';
import openhandsUrl from '@lobehub/icons-static-svg/icons/openhands-color.svg?url';
import cherrystudioUrl from '@lobehub/icons-static-svg/icons/cherrystudio-color.svg?url';
import n8nUrl from '@lobehub/icons-static-svg/icons/n8n-color.svg?url';
import difyUrl from '@lobehub/icons-static-svg/icons/dify-color.svg?url';
import lobehubUrl from '@lobehub/icons-static-svg/icons/lobehub-color.svg?url';
import openaiUrl from '@lobehub/icons-static-svg/icons/openai.svg?url';
import cursorUrl from '@lobehub/icons-static-svg/icons/cursor.svg?url';
import githubcopilotUrl from '@lobehub/icons-static-svg/icons/githubcopilot.svg?url';
import windsurfUrl from '@lobehub/icons-static-svg/icons/windsurf.svg?url';
import clineUrl from '@lobehub/icons-static-svg/icons/cline.svg?url';
import grokUrl from '@lobehub/icons-static-svg/icons/grok.svg?url';
import opencodeUrl from '@lobehub/icons-static-svg/icons/opencode.svg?url';
import piUrl from '@lobehub/icons-static-svg/icons/pi.svg?url';
import roocodeUrl from '@lobehub/icons-static-svg/icons/roocode.svg?url';
import kilocodeUrl from '@lobehub/icons-static-svg/icons/kilocode.svg?url';
import gooseUrl from '@lobehub/icons-static-svg/icons/goose.svg?url';
import lmstudioUrl from '@lobehub/icons-static-svg/icons/lmstudio.svg?url';
import manusUrl from '@lobehub/icons-static-svg/icons/manus.svg?url';
import cozeUrl from '@lobehub/icons-static-svg/icons/coze.svg?url';

export const agentIconFiles: Record<AgentIconId, string> = {
  claude: claudeUrl,
  codex: codexUrl,
  gemini: geminiUrl,
  qwen: qwenUrl,
  deepseek: deepseekUrl,
  kimi: kimiUrl,
  devin: devinUrl,
  amp: ampUrl,
  mistral: mistralUrl,
  zhipu: zhipuUrl,
  kiro: kiroUrl,
  trae: traeUrl,
  claudecode: claudecodeUrl,
  geminicli: geminicliUrl,
  qoder: qoderUrl,
  codebuddy: codebuddyUrl,
  junie: junieUrl,
  openhands: openhandsUrl,
  cherrystudio: cherrystudioUrl,
  n8n: n8nUrl,
  dify: difyUrl,
  lobehub: lobehubUrl,
  openai: openaiUrl,
  cursor: cursorUrl,
  githubcopilot: githubcopilotUrl,
  windsurf: windsurfUrl,
  cline: clineUrl,
  grok: grokUrl,
  opencode: opencodeUrl,
  pi: piUrl,
  roocode: roocodeUrl,
  kilocode: kilocodeUrl,
  goose: gooseUrl,
  lmstudio: lmstudioUrl,
  manus: manusUrl,
  coze: cozeUrl,
};
