// The mark of an AI agent: its brand icon, or a bordered square with its initial. Coloured
// icons are drawn as images; single-colour ones as a mask filled with the current text
// colour, so they follow the surrounding text in every look.
import { agentIconFiles } from './agentIconFiles';
import { agentIconId, agentInitial, colouredAgentIcons, type AgentIconId } from './agentIcons';

function iconUrl(id: AgentIconId): string {
  return agentIconFiles[id];
}

export function AgentMark({ name, size = 12 }: { name: string; size?: number }) {
  const id = agentIconId(name);
  if (id !== null) {
    const url = iconUrl(id);
    if (colouredAgentIcons.has(id)) {
      return <img src={url} alt="" aria-hidden width={size} height={size} className="inline-block shrink-0" draggable={false} />;
    }
    return (
      <span
        aria-hidden
        className="inline-block shrink-0"
        style={{
          width: size,
          height: size,
          backgroundColor: 'currentColor',
          mask: `url("${url}") center / contain no-repeat`,
          WebkitMask: `url("${url}") center / contain no-repeat`,
        }}
      />
    );
  }
  return (
    <span
      aria-hidden
      className="inline-flex shrink-0 items-center justify-center rounded-[2px] border border-current leading-none"
      style={{ width: size, height: size, fontSize: Math.max(7, Math.round(size * 0.62)) }}
    >
      {agentInitial(name)}
    </span>
  );
}
