// The main page's stores, wired to the native side.
import { invoke, listen } from '../../bridge.js';
import { createAuthStore } from './authStore.js';
import { createSnippetStore } from './snippetStore.js';
import { createSyncStore } from './syncStore.js';

const bridge = { invoke, listen, log: console };

export const snippetStore = createSnippetStore(bridge);
export const authStore = createAuthStore(bridge);
export const syncStore = createSyncStore(bridge);
