// The screen shown while no vault is open; the full screen replaces this one.
export function Welcome() {
  return <div data-screen="welcome" className="h-full w-full" />;
}
