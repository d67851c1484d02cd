import { describe, expect, it, vi } from 'vitest';
import { expansionTone } from '../../../src/main/lib/tone.js';

function fakeAudio() {
  const made = [];
  class AudioContext {
    constructor() {
      made.push(this);
      this.currentTime = 0;
      this.destination = {};
      this.close = vi.fn(async () => {});
      this.oscillator = { frequency: {}, connect: vi.fn(), start: vi.fn(), stop: vi.fn() };
      this.gain = { connect: vi.fn(), gain: { setValueAtTime: vi.fn(), exponentialRampToValueAtTime: vi.fn() } };
    }
    createOscillator() {
      return this.oscillator;
    }
    createGain() {
      return this.gain;
    }
  }
  return { AudioContext, made };
}

describe('expansionTone', () => {
  it.each([
    [false, 0],
    [true, 1],
  ])('playSound %s makes %i audio contexts', (playSound, count) => {
    const audio = fakeAudio();
    const later = [];
    expansionTone({ playSound }, { AudioContext: audio.AudioContext, setTimeout: (f, ms) => later.push([f, ms]) });
    expect(audio.made).toHaveLength(count);
    if (!count) return;
    const [context] = audio.made;
    expect(context.oscillator).toMatchObject({ type: 'sine', frequency: { value: 600 } });
    expect(context.gain.gain.setValueAtTime).toHaveBeenCalledWith(0.05, 0);
    expect(context.gain.gain.exponentialRampToValueAtTime).toHaveBeenCalledWith(0.001, 0.1);
    expect(context.oscillator.stop).toHaveBeenCalledWith(0.1);
    expect(later.map(([, ms]) => ms)).toEqual([150]);
    later[0][0]();
    expect(context.close).toHaveBeenCalledOnce();
  });

  it('does nothing without audio', () => {
    expect(expansionTone({ playSound: true }, { AudioContext: undefined })).toBe(false);
  });
});
