#include "core/app.h"
#include "core/settings_store.h"
#include "library/copy_leftovers.h"
#include "library/library_root.h"

namespace pelk {

void setup_app(App& app) {
  load_settings_file(app);
  if (!app.state.settings_copy().setupDone) return;
  // A library that cannot be made now is reported by the commands that need it.
  if (auto root = library_root(app.state)) {
    write_library_marker(root.value());
    // Copies cut off by a kill of an earlier run leave their temporary files.
    clear_library_copy_leftovers(app, root.value());
  }
}

}  // namespace pelk
