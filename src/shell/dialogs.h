// Native dialogs: a message box, a confirmation with OK and Cancel, and the
// file pickers. Each answers through its callback, on the main thread, once the
// user has closed it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillet::shell {

enum class MessageKind { info, warning, error };

struct MessageDialog {
  std::string title{};
  std::string text{};
  MessageKind kind = MessageKind::info;
  // The label of the window the dialog belongs to (it shows over it); empty
  // for none.
  std::string parent{};
};

struct ConfirmDialog {
  std::string title{};
  std::string text{};
  std::string parent{};
};

struct FileFilter {
  std::string name{};
  // Extensions without the dot, e.g. "json".
  std::vector<std::string> extensions{};
};

struct FileDialog {
  std::string title{};
  std::vector<FileFilter> filters{};
  // The folder or file the dialog starts at.
  std::optional<std::string> default_path{};
  std::string parent{};
};

using MessageClosed = std::function<void()>;
// True for OK.
using ConfirmAnswered = std::function<void(bool)>;
// The chosen path, or none when the dialog was cancelled.
using FilePicked = std::function<void(std::optional<std::string>)>;

}  // namespace quillet::shell
