// The screen of a window without a vault: the product name, the tagline and the two ways
// to a vault (create one, or open an existing folder). The whole screen drags the window.
import { motion, useReducedMotion } from 'motion/react';

import { Button } from '../components/Button';
import { useVaultStore } from '../stores/vaultStore';
import { useText } from '../text';

const easeOut = [0.16, 1, 0.3, 1] as const;

// Dots of 1 px in the ink colour at 12 % on a 24 px grid, faded out towards the edges.
const dotPattern = {
  backgroundImage: 'radial-gradient(color-mix(in srgb, var(--ink) 12%, transparent) 1px, transparent 1px)',
  backgroundSize: '24px 24px',
  maskImage: 'radial-gradient(ellipse 70% 60% at 50% 45%, #000 0%, transparent 100%)',
  WebkitMaskImage: 'radial-gradient(ellipse 70% 60% at 50% 45%, #000 0%, transparent 100%)',
} as const;

export function Welcome() {
  const t = useText();
  const reduced = useReducedMotion() ?? false;
  return (
    <div
      data-screen="welcome"
      data-drag-region
      className="relative flex h-full w-full items-center justify-center overflow-hidden bg-bg text-ink"
    >
      <div aria-hidden className="pointer-events-none absolute inset-0 opacity-50 dark:opacity-35" style={dotPattern} />
      <motion.div
        className="relative flex flex-col items-center text-center"
        initial={reduced ? { opacity: 0 } : { opacity: 0, y: 10 }}
        animate={{ opacity: 1, y: 0 }}
        transition={{ duration: 0.4, ease: easeOut }}
      >
        <h1 className="text-[64px] leading-none font-[680] tracking-[-0.04em]">Tamsel</h1>
        <p className="mt-4 text-[15px] text-muted">{t('welcome.tagline')}</p>
        <div className="mt-9 flex gap-3">
          <Button
            variant="primary"
            size="lg"
            data-welcome="create"
            onClick={() => {
              void useVaultStore.getState().createVault();
            }}
          >
            {t('welcome.create')}
          </Button>
          <Button
            variant="outline"
            size="lg"
            data-welcome="open"
            onClick={() => {
              void useVaultStore.getState().chooseVault();
            }}
          >
            {t('welcome.open')}
          </Button>
        </div>
        <p className="mt-6 max-w-[320px] text-[12.5px] text-faint">{t('welcome.detail')}</p>
      </motion.div>
    </div>
  );
}

export default Welcome;
