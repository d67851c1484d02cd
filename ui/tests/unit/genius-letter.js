// "Dear $(input:Name:text), (1: Cheers/ 2: Best)" as the parser gives it.
export const letter = {
  segments: [
    { type: 'text', content: 'Dear ' },
    { type: 'input', label: 'Name', validation: 'text', regex: null },
    { type: 'text', content: ', ' },
    { type: 'choice', group: { choices: [{ key: '1', value: 'Cheers' }, { key: '2', value: 'Best' }] }, index: 0 },
  ],
  choice_count: 1,
};
