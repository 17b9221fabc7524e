#pragma once

#include <functional>
#include <string>

namespace qv::test {

// The user that permission tests run as when the tests themselves run as root ("nobody").
constexpr unsigned kUnprivilegedId = 65534;

// Runs `body` in a forked child that has dropped root's privileges (groups cleared, group and
// user kUnprivilegedId), so that file permissions apply as they do for an ordinary user; a run
// that is not root runs it in the child as it is. `body` returns an empty text when every check
// held, else what failed. The result is that text, or what went wrong with the child.
[[nodiscard]] std::string runUnprivileged(const std::function<std::string()>& body);

// Gives the folder tree (links not followed) to the user runUnprivileged runs as; nothing when
// the tests do not run as root.
void giveTreeToUnprivileged(const std::string& path);

} // namespace qv::test
