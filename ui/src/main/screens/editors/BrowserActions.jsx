// The browser step's panel: start address, window options and the list of
// browser actions with their fields.
import { ArrowDown, ArrowUp, X } from 'lucide-preact';
import { useFieldText } from '../../components/fieldHooks.js';
import { IconButton } from '../../components/IconButton.jsx';
import { ACTION_KINDS, NUMBER_START, newAction, readWholeNumber } from '../../lib/powerSequence.js';
import { swap } from '../../lib/listMoves.js';

const PRESS_KEYS = [
  ['Enter', 'Enter'],
  ['Tab', 'Tab'],
  ['Escape', 'Escape'],
  ['Backspace', 'Backspace'],
  ['ArrowDown', 'Arrow Down'],
  ['ArrowUp', 'Arrow Up'],
  ['ArrowLeft', 'Arrow Left'],
  ['ArrowRight', 'Arrow Right'],
];

// The text fields of each kind with their placeholders.
const TEXT_FIELDS = {
  click: [['selector', 'CSS Selector (e.g., #submit-btn, .login-button)']],
  type: [
    ['selector', 'CSS Selector'],
    ['text', 'Text to type'],
  ],
  wait_for: [['selector', 'CSS Selector']],
  navigate: [['url', 'URL']],
  get_text: [
    ['selector', 'CSS Selector'],
    ['store_as', 'Variable name to store as'],
  ],
  select: [
    ['selector', 'CSS Selector for select element'],
    ['value', 'Option value to select'],
  ],
  check: [['selector', 'CSS Selector for checkbox']],
  clear: [['selector', 'CSS Selector']],
  scroll_to: [['selector', 'CSS Selector']],
  hover: [['selector', 'CSS Selector']],
  focus: [['selector', 'CSS Selector']],
};

export function BrowserPanel({ config, onChange }) {
  const actions = config.actions ?? [];
  const setActions = (next) => onChange({ ...config, actions: next });
  return (
    <>
      <label class="field">
        Start URL *
        <input
          class="mono"
          placeholder="https://example.com/login"
          value={config.start_url ?? ''}
          onInput={(e) => onChange({ ...config, start_url: e.currentTarget.value })}
        />
      </label>
      <label class="flex items-center gap-2 text-sm">
        <input
          type="checkbox"
          checked={Boolean(config.headless)}
          onChange={(e) => onChange({ ...config, headless: e.currentTarget.checked })}
        />
        Headless (no visible window)
      </label>
      <label class="flex items-center gap-2 text-sm">
        <input
          type="checkbox"
          checked={config.close_after !== false}
          onChange={(e) => onChange({ ...config, close_after: e.currentTarget.checked })}
        />
        Close browser after
      </label>
      <div class="field">
        <span>Actions</span>
        <select
          aria-label="Add action"
          value=""
          onChange={(e) => {
            const kind = e.currentTarget.value;
            e.currentTarget.value = '';
            if (kind) setActions([...actions, newAction(kind)]);
          }}
        >
          <option value="">+ Add Action</option>
          {ACTION_KINDS.map(([label, kind]) => (
            <option value={kind} key={kind}>
              {label}
            </option>
          ))}
        </select>
        {actions.length === 0 ? (
          <span class="hint">No actions yet. Add actions to automate browser interactions.</span>
        ) : (
          <div class="action-list">
            {actions.map((action, index) => (
              <ActionRow
                // Actions carry no id of their own; a row is named by its place.
                key={index}
                action={action}
                index={index}
                count={actions.length}
                onChange={(next) => setActions(actions.map((a, i) => (i === index ? next : a)))}
                onMove={(step) => setActions(swap(actions, index, index + step))}
                onRemove={() => setActions(actions.filter((_, i) => i !== index))}
              />
            ))}
          </div>
        )}
      </div>
      <span class="note">
        Browser automation will open Chrome, navigate to the URL, and execute each action in sequence. Requires Chrome or
        Edge to be installed.
      </span>
    </>
  );
}

function ActionRow({ action, index, count, onChange, onMove, onRemove }) {
  const kind = action.action;
  const set = (field, value) => onChange({ ...action, [field]: value });
  return (
    <div class="action-row" data-testid="action-row">
      <div class="action-header">
        <span>
          {index + 1}. {String(kind).toUpperCase()}
        </span>
        <IconButton icon={ArrowUp} label="Move action up" disabled={index === 0} onClick={() => onMove(-1)} />
        <IconButton icon={ArrowDown} label="Move action down" disabled={index === count - 1} onClick={() => onMove(1)} />
        <IconButton icon={X} label="Remove action" onClick={onRemove} />
      </div>
      {(TEXT_FIELDS[kind] ?? []).map(([field, placeholder]) => (
        <input
          key={field}
          class="mono"
          aria-label={placeholder}
          placeholder={placeholder}
          value={action[field] ?? ''}
          onInput={(e) => set(field, e.currentTarget.value)}
        />
      ))}
      {kind === 'wait_for' && (
        <NumberField label="Timeout (ms)" value={action.timeout_ms} start={NUMBER_START.timeout_ms} onChange={(v) => set('timeout_ms', v)} />
      )}
      {kind === 'delay' && (
        <NumberField label="Milliseconds" value={action.ms} start={NUMBER_START.ms} onChange={(v) => set('ms', v)} />
      )}
      {kind === 'press' && (
        <select aria-label="Key" value={action.key} onChange={(e) => set('key', e.currentTarget.value)}>
          {PRESS_KEYS.map(([key, label]) => (
            <option value={key} key={key}>
              {label}
            </option>
          ))}
        </select>
      )}
      {kind === 'check' && (
        <label class="flex items-center gap-2 text-sm">
          <input type="checkbox" checked={action.checked !== false} onChange={(e) => set('checked', e.currentTarget.checked)} />
          Checked
        </label>
      )}
      {kind === 'script' && (
        <textarea
          class="mono"
          rows={3}
          aria-label="JavaScript code to execute"
          placeholder="JavaScript code to execute"
          value={action.code ?? ''}
          onInput={(e) => set('code', e.currentTarget.value)}
        />
      )}
      {kind === 'screenshot' && <span class="hint">Screenshot will be saved to the app's data folder</span>}
    </div>
  );
}

// A whole-number field: the action takes what the typed text reads as, or
// the start value; the text typed stays shown while the field has the focus.
function NumberField({ label, value, start, onChange }) {
  const [text, setText, field] = useFieldText(value ?? start);
  return (
    <input
      ref={field}
      type="text"
      inputMode="numeric"
      aria-label={label}
      placeholder={label}
      value={text}
      onInput={(e) => {
        setText(e.currentTarget.value);
        onChange(readWholeNumber(e.currentTarget.value, start));
      }}
      onBlur={() => setText(String(value ?? start))}
    />
  );
}
