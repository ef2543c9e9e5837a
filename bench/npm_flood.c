/* The output of a busy `npm install`: plain lines, coloured lines and lines a progress bar
 * redraws with carriage returns, in turn, as fast as the child can print them.
 *   npm_flood LINES */
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  long lines = argc > 1 ? atol(argv[1]) : 0;
  static char buffer[1 << 16];
  setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  for (long i = 0; i < lines; i++) {
    switch (i % 3) {
      case 0:
        printf("npm http fetch GET 200 https://registry.npmjs.org/package-%ld %ldms (cache miss)\n", i % 4099, i % 311);
        break;
      case 1:
        printf("\033[32madded\033[0m \033[1mpackage-%ld@%ld.%ld.0\033[0m \033[90m(line %ld)\033[0m\n", i % 4099, i % 17,
               i % 9, i);
        break;
      default:
        printf("[#####.........] \\ idealTree: %ld%%\r[##########....] | reify: package-%ld\r[##############] / reify done %ld\n",
               i % 100, i % 4099, i);
    }
  }
  return 0;
}
