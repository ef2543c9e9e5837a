/* What some tools print: MIB mebibytes without a single line end (LONG_OUTPUT=unended), or a
 * progress bar redrawn with carriage returns only, ending in the redraw "progress done"
 * (LONG_OUTPUT=redrawn).
 *   LONG_OUTPUT=unended|redrawn long_output MIB */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void write_all(const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(1, data, size);
    if (n <= 0) exit(1);
    data += n;
    size -= (size_t)n;
  }
}

int main(int argc, char** argv) {
  const char* mode = getenv("LONG_OUTPUT");
  long long total = (argc > 1 ? atoll(argv[1]) : 0) << 20;
  static char buffer[1 << 16];
  size_t filled = 0;
  if (mode && strcmp(mode, "redrawn") == 0) {
    for (long long written = 0, i = 0; written < total; i++) {
      char bar[11];
      memset(bar, '.', 10);
      memset(bar, '#', (size_t)(i % 11));
      bar[10] = 0;
      int n = snprintf(buffer + filled, sizeof buffer - filled, "\r[%s] %lld%% reify: package-%lld", bar, i % 101,
                       i % 4099);
      filled += (size_t)n;
      written += n;
      if (filled > sizeof buffer - 128) {
        write_all(buffer, filled);
        filled = 0;
      }
    }
    filled += (size_t)snprintf(buffer + filled, sizeof buffer - filled, "\rprogress done");
    write_all(buffer, filled);
  } else {
    for (size_t k = 0; k < sizeof buffer; k++) buffer[k] = "abcdefghijklmnopqrstuvwxyz0123456789"[k % 36];
    for (long long written = 0; written < total; written += (long long)sizeof buffer) write_all(buffer, sizeof buffer);
  }
  return 0;
}
