/*
 * Forks a child that runs a function, under another user if asked, and hands its result to the
 * parent as an exit status.
 */
#include "unprivileged.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace grocer::testing {

bool IsRoot() {
  return ::geteuid() == 0;
}

std::optional<Identity> Unprivileged() {
  if (!IsRoot()) return std::nullopt;
  return Identity{Nobody, NoGroup, {}};
}

pid_t StartChild(const std::function<int()>& body, const std::optional<Identity>& as) {
  // Empties the stdio buffers first; the child would otherwise inherit their contents and print
  // them again.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  int status = 98;
  // The groups go before the uid, since setuid gives up the privilege that setgroups and setgid
  // need.
  if (!as || (::setgroups(as->groups.size(), as->groups.data()) == 0 && ::setgid(as->gid) == 0 &&
              ::setuid(as->uid) == 0)) {
    try {
      status = body();
    } catch (...) {
      status = 99;
    }
  }
  std::fflush(nullptr);
  ::_exit(status);
}

int WaitForChild(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int InChild(const std::function<int()>& body, const std::optional<Identity>& as) {
  return WaitForChild(StartChild(body, as));
}

int RunUnprivileged(const std::function<int()>& body) {
  ::chmod(".", 0777);
  return InChild(body, Unprivileged());
}

}  // namespace grocer::testing
