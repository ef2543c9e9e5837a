// Preloaded into a program to hold its first copy into a build at one moment, so that a test
// can sweep while that copy runs in this other process. PELK_COPY_PAUSE says where:
// "created" right after the copy's temporary file is made (before the copy holds it), or
// "naming" right before that file gets its own name. PELK_COPY_PAUSE_DIR holds two FIFOs
// that the test made: the copy writes the temporary file's path into "paused", then waits
// until a byte arrives on "go". Only the first copy waits; every later one runs on.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<bool> paused_once{false};

bool is_copy_temporary_path(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  return std::strncmp(name, ".pelk-copy-", 11) == 0;
}

// Waits at the named moment for the test, once.
void pause_at(const char* moment, const char* path) {
  const char* wanted = std::getenv("PELK_COPY_PAUSE");
  const char* dir = std::getenv("PELK_COPY_PAUSE_DIR");
  if (!wanted || !dir || std::strcmp(wanted, moment) != 0 || !is_copy_temporary_path(path)) return;
  if (paused_once.exchange(true)) return;
  int saved = errno;
  std::string folder(dir);
  int paused = ::open((folder + "/paused").c_str(), O_WRONLY | O_CLOEXEC);
  if (paused >= 0) {
    std::string line = std::string(path) + "\n";
    (void)!::write(paused, line.data(), line.size());
    ::close(paused);
  }
  int go = ::open((folder + "/go").c_str(), O_RDONLY | O_CLOEXEC);
  if (go >= 0) {
    char byte;
    while (::read(go, &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(go);
  }
  errno = saved;
}

template <typename Fn>
Fn next(const char* symbol) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, symbol));
}

}  // namespace

extern "C" {

int mkostemp(char* name, int flags) {
  static auto real = next<int (*)(char*, int)>("mkostemp");
  int fd = real(name, flags);
  if (fd >= 0) pause_at("created", name);
  return fd;
}

int mkostemp64(char* name, int flags) {
  static auto real = next<int (*)(char*, int)>("mkostemp64");
  int fd = real(name, flags);
  if (fd >= 0) pause_at("created", name);
  return fd;
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
  static auto real = next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  pause_at("naming", from);
  return real(from_dir, from, to_dir, to, flags);
}

}  // extern "C"
