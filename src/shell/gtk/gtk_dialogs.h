// The GTK shell's native dialogs: message boxes, OK/Cancel confirmations and
// the file choosers. Each shows at once without blocking the main loop and
// answers through its callback when the user closes it. Main thread only.
#pragma once

#include "shell/dialogs.h"

namespace quillet::shell::gtk {

void show_message_dialog(const MessageDialog& dialog, MessageClosed closed);
void show_confirm_dialog(const ConfirmDialog& dialog, ConfirmAnswered answered);
void show_file_dialog(const FileDialog& dialog, bool save, FilePicked picked);

}  // namespace quillet::shell::gtk
