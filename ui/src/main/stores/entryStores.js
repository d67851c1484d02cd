// The template, vault and password stores of the main page, wired to the
// native side. The frame reloads them under its own names: templateStore.load
// and passwordStore.load.
import { invoke, listen } from '../../bridge.js';
import { createTemplateStore } from './templateStore.js';
import { createVaultStore } from './vaultStore.js';

const bridge = { invoke, listen, log: console };

export const templateStore = createTemplateStore(bridge);
export const vaultStore = createVaultStore(bridge);
export const passwordStore = { load: () => vaultStore.loadUnprotectedPasswords() };
