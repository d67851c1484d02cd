import { useEffect, useMemo, useRef } from 'preact/hooks';
import { getCurrentWindow, invoke, listen } from '../bridge.js';
import { useControllerState } from '../controller-state.js';
import { createBuilder } from './builder-controller.js';
import { choicesOf, isComplete, previewText } from './form.js';
import { choicesMatching } from './keys.js';
import { builderSounds } from './sounds.js';
import './genius-builder.css';

function builderDeps() {
  const own = getCurrentWindow();
  return {
    invoke,
    hideSelf: () => own.hide(),
    sounds: builderSounds(),
    later: (fn, ms) => setTimeout(fn, ms),
    log: console,
  };
}

function InputField({ field, index, value, active, builder }) {
  const box = useRef(null);
  useEffect(() => {
    if (active) box.current?.focus();
    else box.current?.blur();
  }, [active]);
  return (
    <input
      ref={box}
      type="text"
      class={`field-input${active ? ' active' : ''}`}
      name={`genius-input-${index}`}
      placeholder={field.label}
      autocomplete="off"
      value={value ?? ''}
      onFocus={() => builder.activate(index)}
      onMouseDown={() => builder.activate(index)}
      onInput={(event) => {
        if (!builder.input(index, event.currentTarget.value)) event.currentTarget.value = value ?? '';
      }}
    />
  );
}

function ActiveChoice({ field, index, selection, prefix, builder }) {
  const choices = choicesOf(field);
  const picked = selection === null ? null : choices[selection];
  const rows = choicesMatching(field, prefix);
  return (
    <span class="choice-active">
      <button type="button" class="choice-button">
        {picked ? (
          <>
            <b class="choice-key">{picked.key}</b> {picked.value}
          </>
        ) : prefix ? (
          <span class="choice-prefix">{prefix}_</span>
        ) : (
          'Select...'
        )}
        <span class="chevron">▾</span>
      </button>
      <ul class="choice-list">
        {rows.map(({ choice, index: choiceIndex }) => (
          <li
            key={choiceIndex}
            class={`choice-row${choiceIndex === selection ? ' picked' : ''}`}
            onMouseDown={(event) => {
              event.preventDefault();
              builder.pick(index, choiceIndex);
            }}
          >
            <span class="choice-key">
              <span class="typed">{String(choice.key).slice(0, prefix.length)}</span>
              {String(choice.key).slice(prefix.length)}
            </span>
            <span class="choice-value">{choice.value}</span>
          </li>
        ))}
      </ul>
    </span>
  );
}

function InactiveChoice({ field, index, selection, builder }) {
  const picked = selection === null ? null : choicesOf(field)[selection];
  return (
    <button
      type="button"
      tabIndex={-1}
      class={`choice-inactive${picked ? '' : ' empty'}`}
      onMouseDown={(event) => {
        event.preventDefault();
        builder.activate(index);
      }}
    >
      {picked ? picked.value : '...'}
    </button>
  );
}

export function GeniusBuilder() {
  const builder = useMemo(() => createBuilder(builderDeps()), []);
  const { trigger, form } = useControllerState(builder);

  useEffect(() => {
    const stop = listen('genius-snippet-triggered', (event) => builder.trigger(event.payload));
    const onKey = (event) => {
      if (builder.key({ key: event.key, shift: event.shiftKey })) event.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('keydown', onKey);
      stop.then((unlisten) => unlisten());
    };
  }, [builder]);

  if (!trigger) return null;

  const complete = isComplete(form.selections);
  const segments = Array.isArray(trigger.parsed?.segments) ? trigger.parsed.segments : [];
  let fieldIndex = 0;
  const body = segments.map((segment, position) => {
    if (segment?.type === 'text') {
      return (
        <span key={position} class="segment-text">
          {segment.content}
        </span>
      );
    }
    if (segment?.type !== 'input' && segment?.type !== 'choice') return null;
    const index = fieldIndex++;
    const props = { key: position, field: segment, index, builder };
    const selection = form.selections[index];
    if (segment.type === 'input') {
      return <InputField {...props} value={selection} active={index === form.active} />;
    }
    return index === form.active ? (
      <ActiveChoice {...props} selection={selection} prefix={form.prefix} />
    ) : (
      <InactiveChoice {...props} selection={selection} />
    );
  });

  return (
    <div class="builder-panel select-none">
      <div class="builder-header">
        <span class="bolt">⚡</span>
        <span class="builder-title">{trigger.snippet?.title || trigger.snippet?.abbreviation}</span>
        <button type="button" class="builder-close" tabIndex={-1} onClick={() => builder.close()}>
          ✕
        </button>
      </div>
      <div class="builder-body">{body}</div>
      <div class="builder-preview">
        <div class="preview-label">Preview:</div>
        <div class="preview-text">{previewText(trigger.parsed, form.selections)}</div>
      </div>
      <div class="builder-footer">
        <span class="hint">Press key to select • Tab to navigate • Esc to cancel</span>
        <button
          type="button"
          tabIndex={-1}
          class={`expand-button${complete ? ' ready' : ''}`}
          disabled={!complete}
          onClick={() => builder.expand()}
        >
          Expand (Enter)
        </button>
      </div>
    </div>
  );
}
