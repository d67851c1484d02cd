// The templates: their list, search text and selection. Every change is a
// command; the reply updates the page's copy.
import { createStore } from '../lib/store.js';
import { matchesQuery } from '../lib/tags.js';
import { errorText } from './snippetStore.js';

export const filteredTemplates = (state) => state.templates.filter((t) => matchesQuery(t, state.searchQuery));

export const selectedTemplate = (state) =>
  state.templates.find((t) => t.id === state.selectedTemplateId) ?? null;

export function createTemplateStore({ invoke }) {
  const store = createStore({
    templates: [],
    isLoading: false,
    error: null,
    searchQuery: '',
    selectedTemplateId: null,
  });
  const { getState, setState } = store;

  // Runs a command with the loading flag; the reply is folded into the state.
  // A failure sets `error` and, when `passOn`, is thrown to the caller.
  async function call(command, args, fold, passOn = true) {
    setState({ isLoading: true, error: null });
    try {
      const reply = await invoke(command, args);
      setState((state) => ({ ...fold(reply, state), isLoading: false }));
      return reply;
    } catch (error) {
      setState({ isLoading: false, error: errorText(error) });
      if (passOn) throw error;
      return undefined;
    }
  }

  const loadTemplates = () => call('get_all_templates', {}, (templates) => ({ templates }), false);

  return {
    ...store,
    loadTemplates,
    // The frame's name for the first load and the refreshes.
    load: loadTemplates,
    addTemplate: (template) =>
      call('create_template', { template }, (created, state) => ({ templates: [...state.templates, created] })),
    updateTemplate: (id, template) =>
      call('update_template', { id, template }, (updated, state) => ({
        templates: state.templates.map((t) => (t.id === id ? updated : t)),
      })),
    deleteTemplate: (id) =>
      call('delete_template', { id }, (_, state) => ({
        templates: state.templates.filter((t) => t.id !== id),
        selectedTemplateId: state.selectedTemplateId === id ? null : state.selectedTemplateId,
      })),
    setSearchQuery: (searchQuery) => setState({ searchQuery }),
    setSelectedTemplate: (selectedTemplateId) => setState({ selectedTemplateId }),
    getState,
  };
}
