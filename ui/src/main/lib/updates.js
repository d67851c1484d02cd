// The update check and install flows of the update banner and the settings
// screen's update panel, over the shell's updater and the native check
// through the proxy.

// The newer version's text, or null. The shell's updater is asked first; when
// it fails, the native check through the configured proxy; that one's failure
// is passed on.
export async function findUpdate({ updater, invoke, log = console }, fallbackText) {
  try {
    const update = await updater.check();
    return update?.version ?? null;
  } catch (error) {
    log.error(fallbackText, error);
  }
  return (await invoke('check_update_with_proxy')) ?? null;
}

// The automatic check at start: failures are only logged.
export async function autoCheckForUpdate(deps) {
  try {
    return await findUpdate(deps, 'Auto-update check failed, trying with proxy:');
  } catch (error) {
    (deps.log ?? console).error('Update check with proxy also failed:', error);
    return null;
  }
}

export const downloadPercent = (downloaded, total) =>
  total > 0 ? Math.round((downloaded / total) * 100) : 0;

// Follows the updater's progress reports as a percent: "Started" gives the
// package's length (0 when the server gave none), each "Progress" adds the
// length of the piece that arrived, and "Finished" is 100.
export function progressTracker(onPercent) {
  let total = 0;
  let downloaded = 0;
  return (report) => {
    if (report?.event === 'Started') {
      total = report.data?.contentLength ?? 0;
      downloaded = 0;
      onPercent(0);
    } else if (report?.event === 'Progress') {
      downloaded += report.data?.chunkLength ?? 0;
      if (total > 0) onPercent(downloadPercent(downloaded, total));
    } else if (report?.event === 'Finished') {
      onPercent(100);
    }
  };
}

// Checks again, then downloads and installs with progress reports (percent
// 0 to 100) and restarts the program. Answers "none" when the second check
// names no update; errors are passed on.
export async function installUpdate({ updater, relaunch }, onPercent) {
  onPercent(0);
  const update = await updater.check();
  if (!update) return 'none';
  await updater.downloadAndInstall(progressTracker(onPercent));
  await relaunch();
  return 'installed';
}

// The text of a failed check for the update panel.
export function checkErrorText(error) {
  let text = '';
  if (typeof error === 'string') text = error;
  else if (error && typeof error.message === 'string') text = error.message;
  else if (error !== undefined && error !== null) text = JSON.stringify(error) ?? '';
  return text || 'Failed to check for updates (even with proxy)';
}

export const downloadErrorText = (error) =>
  error instanceof Error && error.message ? error.message : 'Failed to download update';

// Whether the proxy dialog may save its copy.
export const canSaveProxy = (config, saving) => !saving && !(config.enabled && !config.url.trim());
