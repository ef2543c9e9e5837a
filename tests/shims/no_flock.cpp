// Preloaded into a program to stand for a file system without locks (NFS without its lock
// service): every flock answers ENOLCK.
#include <cerrno>

extern "C" int flock(int, int) {
  errno = ENOLCK;
  return -1;
}
