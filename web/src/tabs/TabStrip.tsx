// Stand-in of the tab strip: one plain button per open tab.
import { useVaultStore } from '../stores/vaultStore';
import { tabKey, tabToView } from './tabs';
import { useTabsStore } from './tabsStore';

export function TabStrip() {
  const tabs = useTabsStore((s) => s.tabs);
  if (tabs.length === 0) return null;
  return (
    <div className="flex h-full items-center gap-1 overflow-x-auto">
      {tabs.map((tab) => (
        <button
          key={tabKey(tab)}
          type="button"
          className="max-w-[180px] truncate rounded px-2 py-1 text-[12.5px] text-ink hover:bg-hover"
          onClick={() => {
            useVaultStore.getState().setView(tabToView(tab));
          }}
        >
          {tabKey(tab)}
        </button>
      ))}
    </div>
  );
}
