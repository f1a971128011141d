// Pictures from the web in notes. A note may come from an agent or another application, and
// a picture it names on the web would tell that server when and where the note was opened:
// the page never loads such an address itself (its content security policy does not allow
// it either). Only once the user has allowed the pictures of a note are they read, by the
// back end, and shown as data URLs; the addresses allowed are remembered per vault, so the
// same note shows them again (also in the print window) while a new address stays blocked.
import { readStoredJson, storageKeys, writeStoredJson } from '../stores/storage';

/** A source the web view would fetch from the web; the web view's own address form for a
 *  local file ("http://asset.localhost/…") is none. */
export function isRemoteSource(source: string): boolean {
  const text = source.trim();
  return /^https?:\/\//i.test(text) && !/^http:\/\/asset\.localhost\//i.test(text);
}

/** The most addresses remembered per vault; the oldest go first. */
const kept = 1000;

/** The addresses the user allowed under this root. */
export function allowedRemoteImages(root: string): Set<string> {
  const stored = readStoredJson(storageKeys.remoteImages(root));
  return new Set(Array.isArray(stored) ? stored.filter((u): u is string => typeof u === 'string') : []);
}

export function isRemoteImageAllowed(root: string, url: string): boolean {
  return allowedRemoteImages(root).has(url);
}

/** Remembers that the user allowed these addresses. */
export function allowRemoteImages(root: string, urls: Iterable<string>): void {
  const all = [...allowedRemoteImages(root)];
  const have = new Set(all);
  for (const url of urls) {
    if (!have.has(url)) {
      have.add(url);
      all.push(url);
    }
  }
  writeStoredJson(storageKeys.remoteImages(root), all.slice(-kept));
}

export type ImageReader = (source: string) => Promise<{ data: string }>;

/** What was read of an address: its data URL, or null when it could not be read. */
const loaded = new Map<string, string | null>();
const loading = new Map<string, Promise<string | null>>();

/** The data URL read for an address, null when reading it failed, undefined before. */
export function remoteImageData(url: string): string | null | undefined {
  return loaded.get(url);
}

/** Reads an allowed address once through the back end; later calls share the answer. A
 *  failed address is read again only when asked with `again`. */
export function loadRemoteImage(url: string, read: ImageReader, again = false): Promise<string | null> {
  const done = loaded.get(url);
  if (done !== undefined && !(done === null && again)) return Promise.resolve(done);
  let running = loading.get(url);
  if (!running) {
    running = read(url)
      .then(
        (image) => (image.data.startsWith('data:image/') ? image.data : null),
        () => null,
      )
      .then((data) => {
        loaded.set(url, data);
        loading.delete(url);
        return data;
      });
    loading.set(url, running);
  }
  return running;
}

/** An address the user's own upload answered: allowed, and shown from the picture just sent. */
export function rememberUploaded(root: string, url: string, data: string): void {
  allowRemoteImages(root, [url]);
  if (data.startsWith('data:image/')) loaded.set(url, data);
}

/** Whether an address is being read now. */
export function remoteImageLoading(url: string): boolean {
  return loading.has(url);
}

/** Forgets what was read (for tests). */
export function forgetRemoteImages(): void {
  loaded.clear();
  loading.clear();
}
