// The page until its windows are built: the product name on a plain surface.
export function App() {
  return (
    <main className="flex h-screen items-center justify-center bg-white text-neutral-800 dark:bg-neutral-900 dark:text-neutral-100">
      <h1 className="text-2xl font-semibold tracking-tight">Tamsel</h1>
    </main>
  );
}
