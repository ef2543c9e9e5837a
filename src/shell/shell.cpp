/*
 * Binds the outbox to this shell, so each batch and its done callback go to deliver_to_page.
 */
#include "shell/shell.h"

#include "shell/page_bridge.h"

namespace pelk {

Shell::Shell(App& app_)
    : app(app_),
      outbox([this](std::vector<std::string> batch, std::function<void()> done) {
        deliver_to_page(*this, std::move(batch), std::move(done));
      }) {}

}  // namespace pelk
