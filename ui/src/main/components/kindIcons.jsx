// The icons of the entry kinds that have one: a genius snippet's bolt, a
// power snippet's two bolts, the vault's lock. Pictures only: whatever shows
// them names them.
import { Lock, Zap } from 'lucide-preact';

export const GeniusIcon = ({ size = 16 }) => <Zap size={size} aria-hidden="true" class="genius-icon" />;

export const PowerIcon = ({ size = 16 }) => (
  <span class="double-icon power-icon" aria-hidden="true">
    <Zap size={size} />
    <Zap size={size} />
  </span>
);

export const VaultIcon = ({ size = 16 }) => <Lock size={size} aria-hidden="true" />;
