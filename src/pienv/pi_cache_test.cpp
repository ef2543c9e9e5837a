/*
 * Tests the pi-gen cache code at two levels: first read_pi_cache_lines and serialize_pi_cache_info
 * on given lines and values, then the info and clear tasks run in a distribution set up through
 * environment variables. The fixture gives each test a temporary home for the cache folder and a
 * temporary Docker state folder, where containers, images and volumes are plain files.
 * docker_calls reads the commands recorded there. Each test builds the pieces the scripts look for
 * with make_cache, make_container and make_image before calling a task.
 */
#include "pienv/pi_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/service_addresses.h"
#include "support/test_support.h"

namespace pelk {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

// Pins the info script's length and line count, so an edit that changes either fails here.
TEST(PiCacheScripts, InfoScriptIsTheFifteenLineText) {
  std::string script = pi_cache_info_script;
  EXPECT_EQ(script.size(), 711u);
  EXPECT_EQ(script.front(), '\n');
  EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 15);
}

// Each case feeds printed lines through read_pi_cache_lines. Presence needs the exact trimmed
// marker, and bytes comes from the first SIZE: line that parses, whether or not the marker is
// there.
TEST(PiCacheLines, PresenceAndTheFirstUsableSize) {
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    bool present;
    std::optional<std::uint64_t> bytes;
  } cases[] = {
      {"absent", {"CACHE:no"}, false, std::nullopt},
      {"present with size", {"CACHE:yes", "SIZE:4096"}, true, 4096u},
      {"marker padded", {"  CACHE:yes \t", " SIZE: 12 "}, true, 12u},
      {"plus sign", {"CACHE:yes", "SIZE:+123"}, true, 123u},
      {"bad size passed over", {"CACHE:yes", "SIZE:abc", "SIZE:", "SIZE:-5", "SIZE:77"}, true, 77u},
      {"largest", {"CACHE:yes", "SIZE:18446744073709551615"}, true, 18446744073709551615u},
      {"overflow passed over", {"CACHE:yes", "SIZE:18446744073709551616"}, true, std::nullopt},
      {"first valid wins", {"SIZE:1", "SIZE:2", "CACHE:yes"}, true, 1u},
      {"marker must be exact", {"CACHE:yes please", "cache:yes"}, false, std::nullopt},
      {"size without marker", {"SIZE:5"}, false, 5u},
  };
  for (const auto& c : cases) {
    auto info = read_pi_cache_lines(c.lines);
    EXPECT_EQ(info.present, c.present) << c.name;
    EXPECT_EQ(info.bytes, c.bytes) << c.name;
  }
}

TEST(PiCacheLines, Serialised) {
  // The largest 64-bit size must come out in full, and the two flags appear only when set.
  EXPECT_EQ(json::write_compact(serialize_pi_cache_info({true, 18446744073709551615u})),
            R"({"present":true,"bytes":18446744073709551615})");
  EXPECT_EQ(json::write_compact(serialize_pi_cache_info({})), R"({"present":false,"bytes":null})");
  EXPECT_EQ(json::write_compact(serialize_pi_cache_info({false, std::nullopt, true})),
            R"({"present":false,"bytes":null,"unreachable":true})");
  PiCacheInfo busy;
  busy.busy = true;
  EXPECT_EQ(json::write_compact(serialize_pi_cache_info(busy)), R"({"present":false,"bytes":null,"busy":true})");
}

// The stand-in distribution: a home with the cache folder, Docker's state beside it.
class PiCacheInDistro : public ::testing::Test {
 protected:
  // Lists one distribution and points its home, its PATH inside Linux and Docker's state at the
  // temporary folders, for the fixture's lifetime.
  PiCacheInDistro()
      : env({{"PATH", testing::standin_path()},
             {"PELK_WSL_DISTROS", "Ubuntu-24.04"},
             {"PELK_WSL_HOME", home.path().string()},
             {"PELK_WSL_PATH", testing::standin_linux_path()},
             {"PELK_DOCKER_STATE", docker.path().string()}}) {}

  fs::path cache() const { return home.path() / "pelk-builder-pi/cache"; }
  void make_cache() {
    testing::write_file(cache() / "key", "'armhf'|'GB'|abc");
    // A 100000-byte file, so the measured size must exceed 100000.
    testing::write_file(cache() / "pi-gen/stage0/rootfs.img", std::string(100000, 'r'));
    testing::write_file(cache() / "pi-gen/stage2/x", "x");
  }
  void make_container() { testing::write_file(docker / "containers/pigen_work", "pi-gen\n"); }
  // The image file's text is the id the info script gets from docker image ls -q, and
  // VolumeBytesAddedWithImage looks for it in the recorded docker run call.
  void make_image() { testing::write_file(docker / "images/pi-gen", "0123456789ab\n"); }
  std::uint64_t du_bytes(const fs::path& dir) {
    ProcessOptions du;
    du.argv = {"du", "-sb", dir.string()};
    auto out = run_and_capture(du);
    // std::stoull reads the leading number of du's "bytes<TAB>path" output and stops at the tab; a
    // du that cannot run gives 0.
    return out ? std::stoull(out->out) : 0;
  }
  std::string docker_calls() { return testing::read_file(docker / "calls"); }

  TempDir home, docker;
  ScopedEnv env;
};

// All three conditions are needed: no cache, a cache without the container, and the container with
// the key removed each read as absent.
TEST_F(PiCacheInDistro, NothingThereWithoutKeyOrContainer) {
  EXPECT_FALSE(pi_cache_info_task("Ubuntu-24.04", ServiceAddresses()).present);
  make_cache();
  auto no_container = pi_cache_info_task("Ubuntu-24.04", ServiceAddresses());
  EXPECT_FALSE(no_container.present);
  EXPECT_FALSE(no_container.bytes);
  fs::remove(cache() / "key");
  make_container();
  EXPECT_FALSE(pi_cache_info_task("Ubuntu-24.04", ServiceAddresses()).present);
}

TEST_F(PiCacheInDistro, FolderBytesWithoutImage) {
  make_cache();
  make_container();
  // The lowercase name still reaches the listed "Ubuntu-24.04". Without an image, the size is the
  // cache folder's du bytes alone.
  auto info = pi_cache_info_task("ubuntu-24.04", ServiceAddresses());
  EXPECT_TRUE(info.present);
  ASSERT_TRUE(info.bytes);
  EXPECT_EQ(*info.bytes, du_bytes(cache()));
  EXPECT_GT(*info.bytes, 100000u);
}

TEST_F(PiCacheInDistro, VolumeBytesAddedWithImage) {
  make_cache();
  make_container();
  make_image();
  testing::write_file(docker / "volumes/pigen_work/work/stage2/rootfs/big", std::string(300000, 'w'));
  testing::write_file(docker / "volumes/pigen_work/deploy/image.img.xz", std::string(5000, 'd'));
  auto info = pi_cache_info_task("Ubuntu-24.04", ServiceAddresses());
  ASSERT_TRUE(info.bytes);
  // With the image, the du bytes of the work and deploy volumes are added to the folder's.
  EXPECT_EQ(*info.bytes, du_bytes(cache()) + du_bytes(docker / "volumes/pigen_work/work") +
                             du_bytes(docker / "volumes/pigen_work/deploy"));
  EXPECT_NE(docker_calls().find("run --rm --volumes-from pigen_work 0123456789ab sh -c"), std::string::npos);
}

TEST_F(PiCacheInDistro, UnreachableOrBadNameIsNoCache) {
  make_cache();
  make_container();
  // "Debian" is valid but not listed; the other three fail is_valid_distro_name and return before
  // any run.
  for (const char* name : {"Debian", "", "two words", "x;rm"}) {
    auto info = pi_cache_info_task(name, ServiceAddresses());
    EXPECT_FALSE(info.present) << name;
    EXPECT_FALSE(info.bytes) << name;
    // A distribution that is not installed has no cache: that is known, not unanswered.
    EXPECT_FALSE(info.unreachable) << name;
  }
  // Bad names never reached the distribution.
  EXPECT_FALSE(fs::exists(home / ".pelk-builder-env.sh"));
}

TEST_F(PiCacheInDistro, ClearRemovesFolderContainerAndImage) {
  make_cache();
  make_container();
  make_image();
  auto cleared = pi_cache_clear_task("Ubuntu-24.04", ServiceAddresses());
  EXPECT_TRUE(cleared.ok()) << cleared.error();
  EXPECT_FALSE(fs::exists(cache()));
  EXPECT_FALSE(fs::exists(docker / "containers/pigen_work"));
  EXPECT_FALSE(fs::exists(docker / "images/pi-gen"));
  // Only the cache folder goes; its parent pelk-builder-pi stays.
  EXPECT_TRUE(fs::exists(home / "pelk-builder-pi"));
}

TEST_F(PiCacheInDistro, ClearWithoutDockerStillClears) {
  // A distribution whose PATH has the harmless tools but no docker.
  ScopedEnv no_docker({{"PELK_WSL_PATH", std::string(PELK_STANDINS_DIR) + "/../standin-tools"}});
  make_cache();
  // Without docker, the script's docker lines fail and are passed over by || true. rm still
  // removes the folder, so CLEARED is printed.
  EXPECT_TRUE(pi_cache_clear_task("Ubuntu-24.04", ServiceAddresses()).ok());
  EXPECT_FALSE(fs::exists(cache()));
  // Nothing there at all is cleared too.
  EXPECT_TRUE(pi_cache_clear_task("Ubuntu-24.04", ServiceAddresses()).ok());
}

TEST_F(PiCacheInDistro, FailedRemovalIsNoClear) {
  TempDir bin;
  // This rm prints an error and exits 1 without deleting, so the folder stays and the script never
  // prints CLEARED.
  testing::write_file(bin / "rm", "#!/bin/sh\necho \"rm: cannot remove '$2': Permission denied\" >&2\nexit 1\n");
  ::chmod((bin / "rm").c_str(), 0755);
  ScopedEnv failing_rm({{"PELK_WSL_PATH", bin.path().string() + ":" + testing::standin_linux_path()}});
  make_cache();
  auto cleared = pi_cache_clear_task("Ubuntu-24.04", ServiceAddresses());
  ASSERT_FALSE(cleared.ok());
  EXPECT_EQ(cleared.error(), "Could not clear the cache");
  EXPECT_TRUE(fs::exists(cache() / "key"));
}

TEST_F(PiCacheInDistro, ClearFailures) {
  make_cache();
  // A name with shell characters is refused before anything runs. An unlisted one returns the
  // runner's error text unchanged, and the cache stays in both cases.
  auto bad = pi_cache_clear_task("x;rm -rf ~", ServiceAddresses());
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "Bad Linux name");
  auto unreachable = pi_cache_clear_task("Debian", ServiceAddresses());
  ASSERT_FALSE(unreachable.ok());
  EXPECT_EQ(unreachable.error(), "could not reach Linux (exit code 255)");
  EXPECT_TRUE(fs::exists(cache() / "key"));
}

}  // namespace
}  // namespace pelk
