#include "core/app.h"
#include "core/settings_store.h"
#include "library/library_root.h"

namespace pelk {

void setup_app(App& app) {
  load_settings_file(app);
  if (!app.state.settings_copy().setupDone) return;
  // A library that cannot be made now is reported by the commands that need it.
  if (auto root = library_root(app.state)) write_library_marker(root.value());
}

}  // namespace pelk
