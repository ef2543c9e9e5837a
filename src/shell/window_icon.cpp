/*
 * Decodes the PNG bytes linked into the program and sets them as the window's icon; any failure
 * along the way leaves the window without an icon.
 */
#include "shell/window_icon.h"

#include <cstddef>

extern const unsigned char pelk_window_icon_png[];
extern const std::size_t pelk_window_icon_png_size;

namespace pelk {

void set_window_icon(GtkWindow* window) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return;
  bool written = gdk_pixbuf_loader_write(loader, pelk_window_icon_png, pelk_window_icon_png_size, nullptr);
  // Close runs even after a failed write, so the loader is always finished before it is released.
  bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  if (written && closed) {
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_icon(window, icon);
  }
  g_object_unref(loader);
}

}  // namespace pelk
