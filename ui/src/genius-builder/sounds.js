// The builder's click on a pick and its chime on expanding, made with the
// webview's audio synthesis; silent where the webview has none. `AudioContext`
// is the constructor to use (window.AudioContext by default).

function context(AudioContext) {
  try {
    return AudioContext ? new AudioContext() : null;
  } catch {
    return null;
  }
}

function note(audio, frequency, start, peak, attack, end) {
  const oscillator = audio.createOscillator();
  const gain = audio.createGain();
  oscillator.type = 'sine';
  oscillator.frequency.value = frequency;
  oscillator.connect(gain);
  gain.connect(audio.destination);
  if (attack > 0) {
    gain.gain.setValueAtTime(0, start);
    gain.gain.linearRampToValueAtTime(peak, start + attack);
  } else {
    gain.gain.setValueAtTime(peak, start);
  }
  gain.gain.exponentialRampToValueAtTime(0.001, end);
  oscillator.start(start);
  oscillator.stop(end);
}

const CHIME = [523.25, 659.25, 783.99, 1046.5];

export function builderSounds(AudioContext = globalThis.AudioContext, later = setTimeout) {
  const play = (draw, closeAfterMs) => {
    const audio = context(AudioContext);
    if (!audio) return;
    try {
      draw(audio, audio.currentTime);
    } catch {
      // A webview without working audio stays silent.
    }
    later(() => Promise.resolve(audio.close()).catch(() => {}), closeAfterMs);
  };
  return {
    click: () => play((audio, now) => note(audio, 800, now, 0.03, 0, now + 0.1), 150),
    chime: () =>
      play((audio, now) => {
        CHIME.forEach((frequency, k) => {
          const start = now + 0.06 * k;
          note(audio, frequency, start, 0.05, 0.02, start + 0.4);
        });
      }, 1000),
  };
}
