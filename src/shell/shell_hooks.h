#pragma once
// What a test build of the window adds to the shell: scripts in the page, commands of its own
// and a look at the main loop. The program users run is built without any, so it holds none.
#include <webkit2/webkit2.h>

#include <string>

#include "core/dispatcher.h"

namespace pelk {

class ShellHooks {
 public:
  virtual ~ShellHooks() = default;
  // On the main thread, once the application has started.
  virtual void started() = 0;
  // Adds the hooks' scripts to the page's content.
  virtual void install(WebKitUserContentManager* content) = 0;
  // True when the hooks serve the command; it has then answered or will answer.
  virtual bool handle(const std::string& command, const json::Value& args, const ReplyFn& reply) = 0;
  // Just before the process ends.
  virtual void ending() = 0;
};

}  // namespace pelk
