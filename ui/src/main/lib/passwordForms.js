// The forms of the vault entry and unprotected password editors: the form of
// an entry, the payloads their commands take, the list's masked password, and
// when the vault's lock form may be submitted.
import { splitTags } from './tags.js';

// The form of an entry (none: a new one) with the password its field starts
// with. Vault entries name their flags in snake_case, unprotected passwords in
// camelCase.
export function entryForm(entry, { vault, password = '' }) {
  return {
    name: entry?.name ?? '',
    abbreviation: entry?.abbreviation ?? '',
    username: entry?.username ?? '',
    password,
    website: entry?.website ?? '',
    tagsText: (entry?.tags ?? []).join(', '),
    autoInsertUsername: Boolean(vault ? entry?.auto_insert_username : entry?.autoInsertUsername),
    autoSubmit: Boolean(vault ? entry?.auto_submit : entry?.autoSubmit),
    enabled: !entry?.disabled,
  };
}

const unlessEmpty = (key, value) => (value ? { [key]: value } : {});

// A vault entry's create or update: an empty user name, password or web site
// is left out, so an update keeps the stored one.
export const vaultEntryPayload = (form) => ({
  name: form.name,
  abbreviation: form.abbreviation,
  ...unlessEmpty('username', form.username),
  ...unlessEmpty('password', form.password),
  ...unlessEmpty('website', form.website),
  tags: splitTags(form.tagsText),
  auto_insert_username: form.autoInsertUsername,
  auto_submit: form.autoSubmit,
});

// An unprotected password's create or update: the password is always sent, an
// empty user name or web site is left out; an update carries the enabled state.
export const unprotectedPayload = (form, existing) => ({
  name: form.name,
  abbreviation: form.abbreviation,
  ...unlessEmpty('username', form.username),
  password: form.password,
  ...unlessEmpty('website', form.website),
  tags: splitTags(form.tagsText),
  autoInsertUsername: form.autoInsertUsername,
  autoSubmit: form.autoSubmit,
  ...(existing ? { disabled: !form.enabled } : {}),
});

// One dot per character of the password, at most 12.
export const passwordDots = (length) => '•'.repeat(Math.min(length ?? 0, 12));

export const MIN_MASTER_PASSWORD = 4;

// Whether the lock form may be submitted: never while loading or with an
// empty password; a new vault's master password also needs 4 characters and
// the same text in the confirmation.
export function canSubmitLock({ create, password, confirm, loading }) {
  if (loading || password === '') return false;
  return !create || (password === confirm && password.length >= MIN_MASTER_PASSWORD);
}
