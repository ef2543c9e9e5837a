// Extracts a zip with exactly the engine's extraction, so it can be timed against other tools.
#include <cstdio>

#include "util/zip/extract_zip.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ZIP FOLDER\n", argv[0]);
    return 2;
  }
  pelk::Status extracted = pelk::zip::extract_zip(argv[1], argv[2]);
  if (!extracted) {
    std::fprintf(stderr, "%s\n", extracted.error().c_str());
    return 1;
  }
  return 0;
}
