/*
 * Reads whole files through descriptors that are opened non-blocking and checked as regular files
 * before any read. read_file_bytes chains open_regular_file and read_to_end. read_existing_file
 * uses lstat to tell a missing name from other failures. read_json_record adds the UTF-8 check,
 * drops byte-order marks and parses.
 */
#include "util/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/os_error.h"
#include "util/text.h"

namespace pelk {

Result<UniqueFd> open_regular_file(const std::filesystem::path& path) {
  // Non-blocking, so that opening a FIFO returns at once instead of waiting for a writer.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return fail(last_os_error_text());
  struct stat st;
  // The type is checked on the opened descriptor, not the path, so what is read is what was
  // checked: a folder gets EISDIR's text and any other kind EINVAL's.
  if (::fstat(fd.get(), &st) != 0) return fail(last_os_error_text());
  if (S_ISDIR(st.st_mode)) return fail(os_error_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return fail(os_error_text(EINVAL));
  return fd;
}

Result<std::string> read_to_end(int fd) {
  std::string out;
  struct stat st;
  // Reserves only the bytes left after the current position. A failed seek or stat just skips the
  // reservation, and reading still runs to the end.
  off_t position = ::lseek(fd, 0, SEEK_CUR);
  if (::fstat(fd, &st) == 0 && position >= 0 && st.st_size > position)
    out.reserve(static_cast<std::size_t>(st.st_size - position));
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // EINTR retries the read. Any other error returns it, dropping the bytes already read.
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error_text());
    }
    if (n == 0) return out;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

Result<std::string> read_file_bytes(const std::filesystem::path& path) {
  auto fd = open_regular_file(path);
  if (!fd) return std::move(fd).take_error();
  return read_to_end(fd->get());
}

Result<std::optional<std::string>> read_existing_file(const std::filesystem::path& path) {
  auto bytes = read_file_bytes(path);
  if (bytes) return std::optional<std::string>(std::move(bytes).value());
  // Only a name with no entry at all is absent; a link that leads nowhere is there.
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return std::optional<std::string>();
  return std::move(bytes).take_error();
}

Result<std::optional<json::Value>> read_json_record(const std::filesystem::path& path,
                                                    const json::ParseOptions& options) {
  auto bytes = read_existing_file(path);
  if (!bytes) return std::move(bytes).take_error();
  if (!*bytes) return std::optional<json::Value>();
  if (!is_valid_utf8(**bytes)) return fail(kNotUtf8);
  auto value = json::parse(drop_leading_boms(**bytes), options);
  if (!value) return std::move(value).take_error();
  return std::optional<json::Value>(std::move(value).value());
}

}  // namespace pelk
