// The mark of an agent reading or changing a note right now: its brand icon, and with
// `withText` the sentence beside it. Nothing while no agent touched the note in the last
// minute.
import { AgentMark } from '../components/AgentMark';
import { Tooltip } from '../components/Tooltip';
import { useText } from '../text';
import { useActivityStore } from './activityStore';

export function AgentTouchMark({ rel, withText = false }: { rel: string; withText?: boolean }) {
  const t = useText();
  const touch = useActivityStore((s) => s.touched[rel]);
  if (touch === undefined) return null;
  const sentence = t(touch.edit ? 'activity.touchEdit' : 'activity.touchRead', { who: touch.agent });
  return (
    <Tooltip label={sentence}>
      <span data-agent-touch={touch.agent} data-touch-edit={touch.edit} className="inline-flex shrink-0 items-center gap-1 text-[11.5px] text-muted" aria-label={sentence}>
        <AgentMark name={touch.agent} size={11} />
        {withText && <span className="truncate">{sentence}</span>}
      </span>
    </Tooltip>
  );
}
