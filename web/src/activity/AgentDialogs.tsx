// The main window's agent dialogs that any part of it may open: the activity window and the
// changes of a finished task.
import { ActivityWindow } from './ActivityWindow';
import { TaskChangesHost } from './TaskChangesDialog';

export function AgentDialogs() {
  return (
    <>
      <ActivityWindow />
      <TaskChangesHost />
    </>
  );
}
