// The hand-off from the selection toolbar's "Create task" to the tasks view's capture: whoever
// can capture a task provides it; without a provider the toolbar offers no such button.
import { createContext } from 'react';

export type CaptureTask = (text: string, rel: string, position: { x: number; y: number }) => void;

export const TaskCaptureContext = createContext<CaptureTask | null>(null);
