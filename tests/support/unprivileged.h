// Running part of a test in a child process, as a user that file modes apply to: root
// ignores them, and CI runs the tests as root.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <vector>

namespace grocer::testing {

inline constexpr uid_t Nobody = 65534;
inline constexpr gid_t NoGroup = 65534;

struct Identity {
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups;  // the supplementary groups
};

bool IsRoot();
// nobody (no supplementary groups) when the tests run as root, as in CI; nothing, that
// is the user running them, otherwise.
std::optional<Identity> Unprivileged();

// Starts body in a child process, as the identity when one is given; its result is the
// child's exit status (99 for an exception, 98 when the identity could not be taken).
// body must not use gtest assertions: their failures would stay in the child.
pid_t StartChild(const std::function<int()>& body, const std::optional<Identity>& as = {});
// The exit status of the child (128 + the signal that ended it).
int WaitForChild(pid_t pid);
int InChild(const std::function<int()>& body, const std::optional<Identity>& as = {});
// InChild as Unprivileged(), with the current directory opened to every user first.
int RunUnprivileged(const std::function<int()>& body);

}  // namespace grocer::testing
