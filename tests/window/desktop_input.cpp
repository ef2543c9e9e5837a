/*
 * Finds another program's shown top-level window by title and drives the pointer through XTest
 * fake motion and button events. Every function uses GDK's default X display, so GTK must have
 * opened it before any call.
 */
#include "desktop_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace pelk::testing {

std::optional<ScreenPoint> window_origin(const std::string& title) {
  Display* display = gdk_x11_get_default_xdisplay();
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  // Only the root's direct children are searched, so a window nested deeper is not found.
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return std::nullopt;
  std::optional<ScreenPoint> found;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    XWindowAttributes attributes;
    if (XFetchName(display, children[i], &name) && name && title == name &&
        XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable) {
      ScreenPoint origin;
      Window child = 0;
      // Translating the window's (0, 0) into root coordinates gives its top-left corner on screen.
      if (XTranslateCoordinates(display, children[i], root, 0, 0, &origin.x, &origin.y, &child)) found = origin;
    }
    if (name) XFree(name);
  }
  if (children) XFree(children);
  return found;
}

void move_pointer(ScreenPoint to) {
  Display* display = gdk_x11_get_default_xdisplay();
  // Screen -1 means the current screen. XFlush sends the event at once rather than leaving it
  // queued.
  XTestFakeMotionEvent(display, -1, to.x, to.y, CurrentTime);
  XFlush(display);
}

void set_first_button(bool pressed) {
  Display* display = gdk_x11_get_default_xdisplay();
  // Button 1 is the first pointer button. Press and release are separate calls, so a drag is a
  // press, moves and then a release.
  XTestFakeButtonEvent(display, 1, pressed ? True : False, CurrentTime);
  XFlush(display);
}

}  // namespace pelk::testing
