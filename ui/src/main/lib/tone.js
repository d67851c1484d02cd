// The short tone played after an expansion when the user wants a sound.
export function expansionTone(settings, { AudioContext = globalThis.AudioContext, setTimeout = globalThis.setTimeout } = {}) {
  if (!settings.playSound || !AudioContext) return false;
  const context = new AudioContext();
  const oscillator = context.createOscillator();
  const gain = context.createGain();
  oscillator.type = 'sine';
  oscillator.frequency.value = 600;
  oscillator.connect(gain);
  gain.connect(context.destination);
  const start = context.currentTime;
  gain.gain.setValueAtTime(0.05, start);
  gain.gain.exponentialRampToValueAtTime(0.001, start + 0.1);
  oscillator.start(start);
  oscillator.stop(start + 0.1);
  setTimeout(() => context.close().catch(() => {}), 150);
  return true;
}
