// The short tick the outline rail plays as the hovered tick changes: a sine falling from
// 1650 Hz to 1180 Hz over 26 ms under a 2 ms rise and a fall to silence at 28 ms, stopped at
// 30 ms. The audio context is made on first use; a suspended one is resumed first.

export const tick = {
  startHz: 1650,
  endHz: 1180,
  sweep: 0.026,
  quiet: 0.0001,
  peak: 0.018,
  attack: 0.002,
  release: 0.028,
  stop: 0.03,
  /** Ticks closer together than this are dropped. */
  minGapMs: 24,
} as const;

/** What the tick needs of the Web Audio API. */
export interface TickContext {
  readonly state: string;
  readonly currentTime: number;
  readonly destination: AudioNode;
  resume(): Promise<void>;
  createOscillator(): OscillatorNode;
  createGain(): GainNode;
}

function sound(context: TickContext): void {
  const at = context.currentTime;
  const oscillator = context.createOscillator();
  const gain = context.createGain();
  oscillator.type = 'sine';
  oscillator.frequency.setValueAtTime(tick.startHz, at);
  oscillator.frequency.exponentialRampToValueAtTime(tick.endHz, at + tick.sweep);
  gain.gain.setValueAtTime(tick.quiet, at);
  gain.gain.exponentialRampToValueAtTime(tick.peak, at + tick.attack);
  gain.gain.exponentialRampToValueAtTime(tick.quiet, at + tick.release);
  oscillator.connect(gain);
  gain.connect(context.destination);
  oscillator.start(at);
  oscillator.stop(at + tick.stop);
}

export function createTickPlayer(makeContext: () => TickContext, now: () => number): () => void {
  let context: TickContext | null = null;
  let last = Number.NEGATIVE_INFINITY;
  return () => {
    const time = now();
    if (time - last < tick.minGapMs) return;
    last = time;
    try {
      context ??= makeContext();
    } catch {
      // No audio here: the rail stays silent.
      return;
    }
    const shown = context;
    if (shown.state === 'suspended') {
      shown.resume().then(
        () => {
          sound(shown);
        },
        () => undefined,
      );
    } else {
      sound(shown);
    }
  };
}

/** The page's tick, on the window's audio context. */
export const playTick = createTickPlayer(
  () => new AudioContext(),
  () => performance.now(),
);
