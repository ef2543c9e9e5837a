// pelk-builder-test: the window program with the test hooks, for window tests and benchmarks.
#include "shell/run_app.h"
#include "shell/test_hooks.h"

int main(int argc, char** argv) { return pelk::run_app(argc, argv, pelk::make_test_hooks); }
