// A local storage for the stores' tests: in memory, or one that throws on every access.
import { afterEach, beforeEach, vi } from 'vitest';

export class MemoryStorage implements Storage {
  private readonly items = new Map<string, string>();

  get length(): number {
    return this.items.size;
  }
  clear(): void {
    this.items.clear();
  }
  getItem(key: string): string | null {
    return this.items.get(key) ?? null;
  }
  key(index: number): string | null {
    return [...this.items.keys()][index] ?? null;
  }
  removeItem(key: string): void {
    this.items.delete(key);
  }
  setItem(key: string, value: string): void {
    this.items.set(key, value);
  }
}

export class BrokenStorage implements Storage {
  readonly length = 0;
  clear(): void {
    throw new Error('storage is off');
  }
  getItem(): string | null {
    throw new Error('storage is off');
  }
  key(): string | null {
    throw new Error('storage is off');
  }
  removeItem(): void {
    throw new Error('storage is off');
  }
  setItem(): void {
    throw new DOMException('quota exceeded', 'QuotaExceededError');
  }
}

/** A fresh in-memory local storage in place of the page's for each test of the suite this is
 *  called in; the function it gives answers the current one. */
export function stubMemoryStorage(): () => MemoryStorage {
  let storage = new MemoryStorage();
  beforeEach(() => {
    storage = new MemoryStorage();
    vi.stubGlobal('localStorage', storage);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
  });
  return () => storage;
}
