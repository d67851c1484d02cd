// The genius builder's form: its fields (the input and choice segments of the
// parsed template, numbered from 0), whether it is complete, the preview text
// and the selections sent to expand it. A selection is null (not answered), a
// choice's index in its group, or an input's text.

export function fieldsOf(parsed) {
  const segments = Array.isArray(parsed?.segments) ? parsed.segments : [];
  return segments.filter((segment) => segment?.type === 'choice' || segment?.type === 'input');
}

export function choicesOf(field) {
  return Array.isArray(field?.group?.choices) ? field.group.choices : [];
}

export function emptySelections(fields) {
  return fields.map(() => null);
}

export function isComplete(selections) {
  return selections.every((selection) => selection !== null);
}

export function previewText(parsed, selections) {
  const segments = Array.isArray(parsed?.segments) ? parsed.segments : [];
  let field = 0;
  let text = '';
  for (const segment of segments) {
    if (segment?.type === 'text') {
      text += segment.content ?? '';
      continue;
    }
    if (segment?.type !== 'choice' && segment?.type !== 'input') continue;
    const selection = selections[field++] ?? null;
    if (selection === null) text += '[...]';
    else if (segment.type === 'choice') text += choicesOf(segment)[selection]?.value ?? '[...]';
    else text += selection;
  }
  return text;
}

// The arguments of expand_genius_snippet: the selections in field order, the
// choices as indexes and the inputs as text (also for number fields).
export function expandArguments(trigger, selections) {
  return {
    snippetId: trigger.snippet.id,
    selections: [...selections],
    charsToDelete: trigger.chars_to_delete,
  };
}
