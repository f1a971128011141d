// The frame of the main window while a vault is open; loaded on first use. The full
// layout replaces this one.
export function AppShell() {
  return <div data-screen="app-shell" className="h-full w-full" />;
}
