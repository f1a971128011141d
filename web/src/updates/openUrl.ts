// Web addresses open in the system browser; a failure is shown as a toast.
import { openInBrowser } from '../api';
import { showError } from '../components/toast';

export function openUrl(url: string): void {
  openInBrowser(url).catch(showError);
}
