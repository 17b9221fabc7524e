#pragma once

#include <string>
#include <vector>

namespace qv::test {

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
