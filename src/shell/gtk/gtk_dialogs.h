// The GTK shell's native dialogs: message boxes, OK/Cancel confirmations and
// the file choosers. Each shows at once without blocking the main loop and
// answers through its callback when the user closes it. A dialog with a
// parent window is its child, shown over it; a file chooser has a title
// (its own when the caller gives none) and fits the work area of the
// monitor it opens on. Main thread only.
#pragma once

#include "shell/dialogs.h"

typedef struct _GtkWindow GtkWindow;

namespace quillet::shell::gtk {

void show_message_dialog(const MessageDialog& dialog, GtkWindow* parent, MessageClosed closed);
void show_confirm_dialog(const ConfirmDialog& dialog, GtkWindow* parent, ConfirmAnswered answered);
void show_file_dialog(const FileDialog& dialog, bool save, GtkWindow* parent, FilePicked picked);

}  // namespace quillet::shell::gtk
