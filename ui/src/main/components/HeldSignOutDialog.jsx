// Asks before a sign-out that would leave changes behind: the native side held
// it back because changes on this device have not reached the cloud.
import { useStore } from '../lib/useStore.js';
import { authStore } from '../stores/index.js';
import { ActionDialog } from './ActionDialog.jsx';

export function HeldSignOutDialog() {
  const { heldSignOut, isLoading } = useStore(authStore);
  if (!heldSignOut) return null;
  return (
    <ActionDialog
      title="Sign out?"
      action="Sign Out Anyway"
      tone="danger"
      disabled={isLoading}
      onAction={() => authStore.logout(true)}
      onCancel={() => authStore.keepSignedIn()}
    >
      <p data-testid="held-sign-out">
        {heldSignOut.charAt(0).toUpperCase() + heldSignOut.slice(1)}. They stay on this device, and reach the
        cloud when this account signs in here again and syncs.
      </p>
    </ActionDialog>
  );
}
