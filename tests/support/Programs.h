#pragma once

#include <string>
#include <vector>

namespace qv::test {

// A file of this build (a path relative to the build folder, as the test's CMakeLists names it) and
// a file of the source tree (relative to its root). The folders are found when the test runs, from
// the test program's own place: no test compiles an absolute path in, so a second clone of the tree
// compiles its tests from the compiler cache.
[[nodiscard]] std::string buildFile(const std::string& relative);
[[nodiscard]] std::string sourceFile(const std::string& relative);

// Runs a program (looked up on PATH) with its output and errors appended to a log file; the exit
// status, or -1 when it could not start or did not exit.
[[nodiscard]] int runProgram(const std::vector<std::string>& args, const std::string& log);
// The same with its output written to one file and its errors to another, both made anew.
[[nodiscard]] int runProgramSplit(const std::vector<std::string>& args, const std::string& out,
                                  const std::string& err);
// True when the program is on PATH.
[[nodiscard]] bool onPath(const std::string& program);
// The whole file, or an empty text.
[[nodiscard]] std::string slurp(const std::string& path);
// The whole file once it holds something, as a program started by the test writes it; an empty
// text when nothing came within the bound, which is far above what a loaded machine needs.
[[nodiscard]] std::string awaitFileText(const std::string& path, int seconds = 120);

} // namespace qv::test
