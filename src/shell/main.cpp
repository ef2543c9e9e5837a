#include "shell/run_app.h"

int main(int argc, char** argv) { return pelk::run_app(argc, argv); }
