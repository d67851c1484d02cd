// The templates: their list, search text and selection. Every change is a
// command; the reply updates the page's copy.
import { createStore } from '../lib/store.js';
import { matchesQuery } from '../lib/tags.js';
import { storeCall } from './snippetStore.js';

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

  // Changes pass their failure on to the caller; the load does not.
  const call = (command, args, fold, passOn = true) => storeCall({ invoke, setState }, command, args, fold, passOn);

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
