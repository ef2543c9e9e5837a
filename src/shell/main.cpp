#include "platform/process.h"
#include "shell/run_app.h"

int main(int argc, char** argv) {
  pelk::ignore_sigpipe();
  return pelk::run_app(argc, argv);
}
