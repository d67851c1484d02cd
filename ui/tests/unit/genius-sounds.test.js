import { describe, expect, it } from 'vitest';
import { builderSounds } from '../../src/genius-builder/sounds.js';

// An audio context that writes what is asked of it.
function fakeAudio() {
  const journal = [];
  class FakeContext {
    currentTime = 10;
    destination = 'out';
    createOscillator() {
      const oscillator = { frequency: {}, connect: () => {} };
      oscillator.start = (at) => journal.push(['start', oscillator.frequency.value, at]);
      oscillator.stop = (at) => journal.push(['stop', oscillator.frequency.value, at]);
      return oscillator;
    }
    createGain() {
      const ramp = (kind) => (value, at) => journal.push([kind, value, at]);
      return {
        connect: () => {},
        gain: {
          setValueAtTime: ramp('set'),
          linearRampToValueAtTime: ramp('linear'),
          exponentialRampToValueAtTime: ramp('exponential'),
        },
      };
    }
    close() {
      journal.push(['close']);
      return Promise.resolve();
    }
  }
  return { journal, FakeContext };
}

describe('builder sounds', () => {
  it('clicks with one 800 Hz tone of 0.1 s and closes after 150 ms', () => {
    const { journal, FakeContext } = fakeAudio();
    const closes = [];
    builderSounds(FakeContext, (fn, ms) => closes.push(ms) && fn()).click();
    expect(journal).toEqual([
      ['set', 0.03, 10],
      ['exponential', 0.001, 10.1],
      ['start', 800, 10],
      ['stop', 800, 10.1],
      ['close'],
    ]);
    expect(closes).toEqual([150]);
  });

  it('chimes C5 E5 G5 C6, 60 ms apart, and closes after 1 s', () => {
    const { journal, FakeContext } = fakeAudio();
    const closes = [];
    builderSounds(FakeContext, (_, ms) => closes.push(ms)).chime();
    const starts = journal.filter(([step]) => step === 'start').map(([, f, at]) => [f, Number(at.toFixed(2))]);
    expect(starts).toEqual([[523.25, 10], [659.25, 10.06], [783.99, 10.12], [1046.5, 10.18]]);
    expect(journal.filter(([step]) => step === 'linear').every(([, value]) => value === 0.05)).toBe(true);
    expect(closes).toEqual([1000]);
  });

  it('is silent without audio', () => {
    expect(() => builderSounds(undefined).chime()).not.toThrow();
    class Broken {
      constructor() {
        throw new Error('no audio device');
      }
    }
    expect(() => builderSounds(Broken).click()).not.toThrow();
  });
});
