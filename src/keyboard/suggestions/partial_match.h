// The Tab partial match: Tab without a modifier, when the exact match fired
// nothing, expands the best suggestion for the last typed word as if the user
// had picked it. The search takes the popup's collections and keeps one match;
// vault entries and unprotected passwords take part only when their
// abbreviation begins with the typed word (lower-cased as the search
// compares), so a partial name and Tab in a login form never types another
// account's credentials. The entry fires with an erase count of the word's
// characters and the white space typed after it; the buffer is cleared and
// the popup hidden.
//
// With no match (or unreadable settings, or a blank buffer): while the popup is
// up, its page is asked to confirm its selection and the Tab is swallowed;
// otherwise the buffer is cleared and the Tab goes on to the application.
//
// Runs on the hook thread; the stores are only read through their snapshots.
// Log lines name the unprotected passwords' abbreviations and the match, never
// the typed word.
#pragma once

#include "keyboard/suggestions/suggestion_popup.h"

namespace quillet::keyboard {

// True swallows the Tab.
bool partial_match(SuggestionPopup& popup);

}  // namespace quillet::keyboard
