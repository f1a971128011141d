// For the tabs' tests: the fake back end the page's client is wired to, and a memory in
// place of the web view's local storage. Each test module mocks the client's instance and
// the storage with these.

import { FakeTransport } from '../api/fakeTransport';

export const backend = new FakeTransport();
export const memoryStorage = new Map<string, string>();

export function callsOf(command: string): (Record<string, unknown> | undefined)[] {
  return backend.calls.filter((call) => call.command === command).map((call) => call.args);
}
