// The outline tick as it is scheduled on an audio context: its sweep, envelope and stop, the
// gap between ticks, and a suspended context resumed before the tick.
import { describe, expect, it } from 'vitest';
import { createTickPlayer, type TickContext } from './tickSound';

function recordingContext(state: string) {
  const calls: string[] = [];
  const param = (name: string) => ({
    setValueAtTime: (v: number, t: number) => calls.push(`${name} set ${String(v)} @${t.toFixed(3)}`),
    exponentialRampToValueAtTime: (v: number, t: number) => calls.push(`${name} ramp ${String(v)} @${t.toFixed(3)}`),
  });
  const context = {
    state,
    currentTime: 1,
    destination: {},
    resume: () => {
      calls.push('resume');
      context.state = 'running';
      return Promise.resolve();
    },
    createOscillator: () => ({
      type: '',
      frequency: param('freq'),
      connect: () => undefined,
      start: (t: number) => calls.push(`start @${t.toFixed(3)}`),
      stop: (t: number) => calls.push(`stop @${t.toFixed(3)}`),
    }),
    createGain: () => ({ gain: param('gain'), connect: () => undefined }),
  };
  return { context: context as unknown as TickContext & { state: string }, calls };
}

describe('tick', () => {
  const envelope = [
    'freq set 1650 @1.000',
    'freq ramp 1180 @1.026',
    'gain set 0.0001 @1.000',
    'gain ramp 0.018 @1.002',
    'gain ramp 0.0001 @1.028',
    'start @1.000',
    'stop @1.030',
  ];

  it('sweeps and fades as defined, at most once per 24 ms, on one context', () => {
    const { context, calls } = recordingContext('running');
    let made = 0;
    let now = 0;
    const play = createTickPlayer(
      () => {
        made += 1;
        return context;
      },
      () => now,
    );
    play();
    expect(calls).toEqual(envelope);
    now = 23;
    play();
    expect(calls).toHaveLength(envelope.length);
    now = 24;
    play();
    expect(calls).toHaveLength(2 * envelope.length);
    expect(made).toBe(1);
  });

  it('resumes a suspended context, then ticks', async () => {
    const { context, calls } = recordingContext('suspended');
    createTickPlayer(() => context, () => 0)();
    expect(calls).toEqual(['resume']);
    await Promise.resolve();
    await Promise.resolve();
    expect(calls).toEqual(['resume', ...envelope]);
  });
});
