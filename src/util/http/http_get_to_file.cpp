/*
 * Streams a GET's body into a temporary file through perform_get, and for get_to_file renames that
 * file over the target only after the whole body was written and the close succeeded. PartFile is
 * a scope guard: on every early return it decides whether the temporary file is unlinked, and
 * get_to_part_file marks it kept only once everything succeeded.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "util/file_system.h"
#include "util/http/http_client.h"
#include "util/http/http_transfer.h"
#include "util/os_error.h"
#include "util/text.h"
#include "util/unique_fd.h"

namespace pelk::http {

namespace {

// Removes the temporary file unless the download was kept, or the caller keeps what arrived.
struct PartFile {
  std::filesystem::path path;
  FailedPart failed_part;
  bool kept = false;
  std::uint64_t written = 0;
  ~PartFile() {
    // With KeepWritten, a file that received at least one byte stays. A 404 stopped before its
    // body leaves written at 0, so that file is still unlinked.
    if (kept || (failed_part == FailedPart::KeepWritten && written > 0)) return;
    ::unlink(path.c_str());
  }
};

}  // namespace

Result<std::uint64_t> get_to_file(const Request& request, const std::filesystem::path& target) {
  std::filesystem::path part_path = target;
  // For example, app.apk becomes app.apk.part, in the same folder, so the rename stays on one file
  // system.
  part_path += ".part";
  return get_to_file(request, target, part_path);
}

Result<std::uint64_t> get_to_part_file(const Request& request, const std::filesystem::path& part_path,
                                       FailedPart failed_part) {
  UniqueFd fd(::open(part_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd) return fail("could not create " + path_text(part_path) + ": " + last_os_error_text());
  PartFile part{part_path, failed_part};

  std::uint64_t& written = part.written;
  auto done = perform_get(request, [&](const char* data, std::size_t size) -> Status {
    // Counted before the write: a write that fails part-way may have left some of it.
    written += size;
    if (auto ok = write_all(fd.get(), data, size); !ok)
      return fail("could not write " + path_text(part_path) + ": " + ok.error());
    return {};
  });
  if (!done) return std::move(done).take_error();
  // close can report a write error that the writes did not. On that return kept is still false, so
  // the guard removes or keeps the file by the usual rule.
  if (fd.close() != 0) return fail("could not write " + path_text(part_path) + ": " + last_os_error_text());
  part.kept = true;
  return written;
}

Result<std::uint64_t> get_to_file(const Request& request, const std::filesystem::path& target,
                                  const std::filesystem::path& part_path, FailedPart failed_part) {
  auto written = get_to_part_file(request, part_path, failed_part);
  if (!written) return written;
  if (::rename(part_path.c_str(), target.c_str()) != 0) {
    std::string error = last_os_error_text();
    // The guard already let go of the file once kept was set, so a failed rename applies the same
    // keep-or-remove rule here.
    if (failed_part == FailedPart::Remove || *written == 0) ::unlink(part_path.c_str());
    return fail("could not rename " + path_text(part_path) + " to " + path_text(target) + ": " + error);
  }
  return written;
}

}  // namespace pelk::http
