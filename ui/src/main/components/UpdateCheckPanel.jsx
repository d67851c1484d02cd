// The settings screen's update check: check, then download and install.
import { useState } from 'preact/hooks';
import { invoke, relaunch, updater } from '../../bridge.js';
import { checkErrorText, downloadErrorText, findUpdate, installUpdate } from '../lib/updates.js';
import { Spinner } from './controls.jsx';

const LATEST = "You're on the latest version!";

export function UpdateCheckPanel() {
  const [panel, setPanel] = useState({ state: 'idle', message: '', version: null, percent: 0 });

  async function check() {
    setPanel({ state: 'checking', message: '', version: null, percent: 0 });
    try {
      const version = await findUpdate({ updater, invoke, log: console }, 'Update check failed, trying with proxy:');
      setPanel(
        version
          ? { state: 'available', message: '', version, percent: 0 }
          : { state: 'idle', message: LATEST, version: null, percent: 0 },
      );
    } catch (error) {
      console.error('Update check with proxy also failed:', error);
      setPanel({ state: 'error', message: checkErrorText(error), version: null, percent: 0 });
    }
  }

  async function install() {
    try {
      const outcome = await installUpdate({ updater, relaunch }, (percent) =>
        setPanel((p) => ({ ...p, state: percent === 100 ? 'ready' : 'downloading', percent })),
      );
      if (outcome === 'none') setPanel({ state: 'idle', message: LATEST, version: null, percent: 0 });
    } catch (error) {
      setPanel((p) => ({ ...p, state: 'error', message: downloadErrorText(error) }));
    }
  }

  switch (panel.state) {
    case 'checking':
      return (
        <div class="update-panel">
          <Spinner /> Checking for updates...
        </div>
      );
    case 'available':
      return (
        <div class="update-panel">
          <div>
            New version available: <strong>{panel.version}</strong>
          </div>
          <button type="button" class="button primary" onClick={install}>
            Download &amp; Install
          </button>
        </div>
      );
    case 'downloading':
    case 'ready':
      return (
        <div class="update-panel">
          <div>
            <Spinner /> Downloading update... {panel.percent}%
          </div>
          <div class="bar">
            <div class="bar-fill" style={{ width: `${panel.percent}%` }} />
          </div>
        </div>
      );
    case 'error':
      return (
        <div class="update-panel">
          <div class="error-text">{panel.message}</div>
          <button type="button" class="button secondary" onClick={check}>
            Try again
          </button>
        </div>
      );
    default:
      return (
        <div class="update-panel">
          {panel.message && <div class="ok-text">{panel.message}</div>}
          <button type="button" class="button secondary" onClick={check}>
            {panel.message ? 'Check again' : 'Check for Updates'}
          </button>
        </div>
      );
  }
}
