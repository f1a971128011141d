// The menu of projects a captured selection can go to, when no project holds its note.
import { ContextMenu } from '../components/ContextMenu';
import { useProjectsStore } from './projectsStore';

export function CapturePicker() {
  const picker = useProjectsStore((s) => s.picker);
  const projects = useProjectsStore((s) => s.projects);
  if (!picker) return null;
  const store = useProjectsStore.getState();
  return (
    <ContextMenu
      position={picker.position}
      items={projects.map((project) => ({
        label: project.name,
        onSelect: () => void store.addCaptured(project, picker.line),
      }))}
      onClose={store.closePicker}
    />
  );
}
