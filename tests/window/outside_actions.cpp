#include "outside_actions.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace pelk::testing {

pid_t page_process_of(pid_t program) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    // "pid (name) state ppid ...": the name may hold spaces and brackets, so read around it.
    auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    std::string name = stat.substr(open + 1, close - open - 1);
    char state = 0;
    long parent = 0;
    std::istringstream(stat.substr(close + 1)) >> state >> parent;
    // The kernel keeps 15 bytes of "WebKitWebProcess".
    if (parent == program && name == "WebKitWebProces" && state != 'Z')
      return static_cast<pid_t>(std::atol(stat.c_str()));
  }
  return -1;
}

bool ask_window_to_close(const std::string& title) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  Window root = DefaultRootWindow(display), parent = 0;
  Window* windows = nullptr;
  unsigned count = 0;
  bool asked = false;
  if (XQueryTree(display, root, &root, &parent, &windows, &count)) {
    Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    for (unsigned i = 0; i < count; ++i) {
      char* name = nullptr;
      XWindowAttributes shown{};
      if (!XFetchName(display, windows[i], &name) || !name) continue;
      bool match = title == name && XGetWindowAttributes(display, windows[i], &shown) && shown.map_state == IsViewable;
      XFree(name);
      if (!match) continue;
      XEvent close{};
      close.xclient.type = ClientMessage;
      close.xclient.window = windows[i];
      close.xclient.message_type = protocols;
      close.xclient.format = 32;
      close.xclient.data.l[0] = static_cast<long>(delete_window);
      close.xclient.data.l[1] = CurrentTime;
      asked = XSendEvent(display, windows[i], False, NoEventMask, &close) != 0 || asked;
    }
    if (windows) XFree(windows);
  }
  XCloseDisplay(display);  // sends what is queued
  return asked;
}

}  // namespace pelk::testing
