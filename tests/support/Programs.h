#pragma once

#include <chrono>
#include <functional>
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

// The processor seconds (user and system, every thread) that a process and the processes it
// started, while they run, have used so far; a negative value once the process is gone.
[[nodiscard]] double processTreeSeconds(int pid);

// Waits for work that other processes do without setting how long the work may take, for a
// machine loaded with other builds and tests only slows them: `done` is asked every `every`, and
// the wait goes on while the processes `workers` (with the processes they started) keep using the
// processor. It gives up, false, once they have together used under a twentieth of what one core
// could do in `quiet` (they ended, are stuck, or wait for a person), and at the latest after
// `ceiling`.
[[nodiscard]] bool
awaitWhileWorking(const std::function<bool()>& done, const std::vector<int>& workers,
                  std::chrono::milliseconds quiet,
                  std::chrono::milliseconds every = std::chrono::milliseconds(50),
                  std::chrono::milliseconds ceiling = std::chrono::minutes(20));

} // namespace qv::test
