// Stand-in of the toast host.
import { Toaster } from 'sonner';

export function Toasts() {
  return <Toaster position="top-right" />;
}
