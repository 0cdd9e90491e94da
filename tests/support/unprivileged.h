// Running part of a test as a user that file modes apply to: root ignores them, and CI
// runs the tests as root.
#pragma once

#include <functional>

namespace grocer::testing {

// The user and group a test drops to when it runs as root.
inline constexpr unsigned UnprivilegedId = 65534;

// Runs body in a child process, as UnprivilegedId (no supplementary groups) when the test
// runs as root, as the test's own user otherwise, and returns body's result, or -1 when
// the child did not exit normally. The current directory is opened to every user first.
// body must not use gtest assertions: their failures would stay in the child.
int RunUnprivileged(const std::function<int()>& body);

}  // namespace grocer::testing
