#include "platform/process_tree.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/posix/pidfd.h"
#include "platform/posix/proc_table.h"
#include "platform/spawned_children.h"
#include "util/unique_fd.h"

namespace pelk {

namespace {

// How long an orphan whose environment cannot be told, or a /proc that cannot be read whole,
// is looked at again.
constexpr std::chrono::milliseconds kUnsureWait{100};

// One process found in the tree, named by a pidfd where the kernel offers one, so that a
// signal can never reach another process that got the same id.
struct Member {
  unsigned long long start_time = 0;
  UniqueFd pidfd;
};

void send(pid_t pid, const Member& member, int signal) {
  if (member.pidfd)
    pidfd_signal(member.pidfd.get(), signal);
  else
    ::kill(pid, signal);
}

// The tree as it stands: the root (while it exists), its group, the processes carrying its
// mark, those found before, and every descendant of any of these. unsure: an orphan (a child
// of this process or of init) outside the tree whose environment could not be told, perhaps
// because it is replacing its program at this moment.
std::unordered_set<pid_t> find_tree(std::optional<pid_t> root, bool root_leads_group, const std::string& mark,
                                    const std::vector<ProcStat>& table, const std::map<pid_t, Member>& known,
                                    bool& unsure) {
  std::unordered_set<pid_t> tree;
  std::unordered_multimap<pid_t, pid_t> children;
  std::vector<pid_t> open;
  std::vector<pid_t> unsure_orphans;
  pid_t self = ::getpid();
  for (const auto& p : table) {
    children.emplace(p.ppid, p.pid);
    bool seed = p.pid == root || known.count(p.pid) || (root_leads_group && p.pgrp == *root);
    if (!seed && !mark.empty()) {
      auto holds = environment_holds(p.pid, mark);
      seed = holds == EnvironmentHolds::Yes;
      if (holds == EnvironmentHolds::Unknown && p.state != 'Z' && (p.ppid == self || p.ppid == 1))
        unsure_orphans.push_back(p.pid);
    }
    if (seed && tree.insert(p.pid).second) open.push_back(p.pid);
  }
  while (!open.empty()) {
    pid_t parent = open.back();
    open.pop_back();
    auto [lo, hi] = children.equal_range(parent);
    for (auto it = lo; it != hi; ++it)
      if (tree.insert(it->second).second) open.push_back(it->second);
  }
  unsure = false;
  for (pid_t pid : unsure_orphans) unsure = unsure || !tree.count(pid);
  return tree;
}

// Waits until every killed process is gone or is someone else's to reap, reaping those that
// came back to this process (nobody else waits for them: they were found in the tree).
void reap_killed(std::map<pid_t, Member>& killed, pid_t root) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  pid_t self = ::getpid();
  while (!killed.empty() && std::chrono::steady_clock::now() < deadline) {
    for (auto it = killed.begin(); it != killed.end();) {
      auto stat = read_proc_stat(it->first);
      bool gone = !stat || stat->start_time != it->second.start_time;
      bool ended = !gone && stat->state == 'Z';
      // A process's children come back here when it ends, so a parent in the tree stays
      // watched until it has. The root itself is its owner's to reap; a zombie whose parent
      // is outside the tree has a parent of its own that reaps it.
      bool others = ended && (it->first == root || (stat->ppid != self && !killed.count(stat->ppid)));
      bool ours = ended && stat->ppid == self;
      if (gone || others || (ours && SpawnedChildren::instance().reap_unlisted(it->first)))
        it = killed.erase(it);
      else
        ++it;
    }
    if (!killed.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

void kill_process_tree(pid_t root) {
  // Only a child spawned here and not reaped yet: any other id may name a stranger by now.
  auto listed = SpawnedChildren::instance().look_up(root);
  if (!listed) return;
  pid_t self = ::getpid();
  const std::string& mark = listed->tree_mark;
  // Once the root is reaped its id no longer names it, nor its group: only its mark counts.
  bool root_exists = listed->pidfd ? pidfd_signal(listed->pidfd.get(), 0) == 0 : ::kill(root, 0) == 0;
  auto root_stat = root_exists ? read_proc_stat(root) : std::nullopt;
  if (!root_stat) root_exists = false;
  bool root_leads_group = root_exists && root_stat->pgrp == root;

  // Stop what is found, then look again: a stopped process starts no more children, so
  // the tree is complete once a look finds nothing new.
  std::map<pid_t, Member> members;
  if (root_exists) {
    Member member{root_stat->start_time, std::move(listed->pidfd)};
    send(root, member, SIGSTOP);
    members.emplace(root, std::move(member));
  }
  // An orphan whose environment reads empty is looked at again for a short while: one that
  // is replacing its program shows its mark again within moments. So is /proc, when no scan
  // of it could be read to its end.
  auto settle_by = std::chrono::steady_clock::now() + kUnsureWait;
  for (int growing = 0; growing < 50;) {
    auto table = read_all_proc_stats();
    bool unsure = false;
    auto tree = find_tree(root_exists ? std::optional<pid_t>(root) : std::nullopt, root_leads_group, mark,
                          table.processes, members, unsure);
    // A scan that broke off may have missed a member: no proof the tree is complete.
    if (!table.whole) unsure = true;
    bool grew = false;
    for (const auto& p : table.processes) {
      if (!tree.count(p.pid) || members.count(p.pid) || p.pid == self) continue;
      Member member{p.start_time, UniqueFd(open_pidfd(p.pid))};
      // The pidfd must name the process that was looked at, not a newcomer with its id.
      auto again = read_proc_stat(p.pid);
      if (!again || again->start_time != p.start_time) continue;
      send(p.pid, member, SIGSTOP);
      members.emplace(p.pid, std::move(member));
      grew = true;
    }
    if (grew) {
      ++growing;
      continue;
    }
    if (!unsure || std::chrono::steady_clock::now() >= settle_by) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (const auto& [pid, member] : members) send(pid, member, SIGKILL);
  if (root_leads_group) ::kill(-root, SIGKILL);
  reap_killed(members, root);
}

void stop_step_process_tree(std::uint32_t pid) { kill_process_tree(static_cast<pid_t>(pid)); }

}  // namespace pelk
