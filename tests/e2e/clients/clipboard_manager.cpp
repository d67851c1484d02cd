// A clipboard manager for the tests, as desktops run one: it owns
// CLIPBOARD_MANAGER; when the CLIPBOARD's owner asks it to save the targets
// (SAVE_TARGETS), it fetches the owner's UTF8_STRING, answers the request, and
// from then on owns CLIPBOARD itself and serves that text (TARGETS,
// UTF8_STRING). It writes "ready" on standard output once it owns the manager
// selection, "saved" after each save, and runs until it is ended.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <string>

namespace {

struct Atoms {
  Atom clipboard, manager, save_targets, targets, utf8, fetched;
};

// Waits for the owner's answer to our conversion; the text, or nothing.
bool fetch_text(Display* d, Window window, const Atoms& a, Time time, std::string& text) {
  XConvertSelection(d, a.clipboard, a.utf8, a.fetched, window, time);
  for (;;) {
    XEvent event;
    XNextEvent(d, &event);
    if (event.type != SelectionNotify || event.xselection.selection != a.clipboard) continue;
    if (event.xselection.property == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(d, window, a.fetched, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                       &count, &left, &data);
    text.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
    return true;
  }
}

void answer(Display* d, const XSelectionRequestEvent& request, Atom property) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.property = property;
  reply.xselection.time = request.time;
  XSendEvent(d, request.requestor, False, 0, &reply);
}

}  // namespace

int main() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const Atoms a{
      XInternAtom(d, "CLIPBOARD", False),    XInternAtom(d, "CLIPBOARD_MANAGER", False),
      XInternAtom(d, "SAVE_TARGETS", False), XInternAtom(d, "TARGETS", False),
      XInternAtom(d, "UTF8_STRING", False),  XInternAtom(d, "QUILLET_TEST_FETCHED", False)};
  XSetSelectionOwner(d, a.manager, window, CurrentTime);
  if (XGetSelectionOwner(d, a.manager) != window) return 1;
  std::puts("ready");
  std::fflush(stdout);

  std::string saved;
  for (;;) {
    XEvent event;
    XNextEvent(d, &event);
    if (event.type != SelectionRequest) continue;
    const XSelectionRequestEvent& request = event.xselectionrequest;
    const Atom property = request.property != None ? request.property : request.target;
    if (request.selection == a.manager && request.target == a.save_targets) {
      std::string text;
      const bool fetched = fetch_text(d, window, a, request.time, text);
      if (fetched) {
        saved = text;
        XSetSelectionOwner(d, a.clipboard, window, CurrentTime);
        std::puts("saved");
        std::fflush(stdout);
      }
      answer(d, request, fetched ? property : None);
    } else if (request.selection == a.clipboard && request.target == a.targets) {
      const Atom offered[] = {a.targets, a.utf8};
      XChangeProperty(d, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offered), 2);
      answer(d, request, property);
    } else if (request.selection == a.clipboard && request.target == a.utf8) {
      XChangeProperty(d, request.requestor, property, a.utf8, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(saved.data()),
                      static_cast<int>(saved.size()));
      answer(d, request, property);
    } else {
      answer(d, request, None);
    }
    XFlush(d);
  }
}
