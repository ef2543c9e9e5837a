#include "platform/child_subreaper.h"
#include "platform/process.h"
#include "shell/run_app.h"

int main(int argc, char** argv) {
  pelk::ignore_sigpipe();
  pelk::become_child_subreaper();
  return pelk::run_app(argc, argv);
}
