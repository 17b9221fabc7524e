#pragma once

// Bytes per object as a person feels them: the peak resident size a reader adds while it reads a
// file whole and holds what it read, over the number of objects it made. Each reading runs in a
// fresh process (the benchmark program started again with --peak_bytes_per_object=reader|file),
// so that neither the benchmark's data nor memory an earlier reading left for reuse counts.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace qv::bench {

inline constexpr const char* peakFlag = "--peak_bytes_per_object=";

// A size in bytes from /proc/self/status ("VmRSS", "VmHWM"); 0 when it is not there.
inline std::size_t statusBytes(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
            return static_cast<std::size_t>(std::stoull(line.substr(n + 1))) * 1024;
    return 0;
}

// Readers by name: each reads the file whole, keeps what it read until it returns, and answers
// the number of objects (0 when it failed).
using PeakReaders = std::map<std::string, std::function<std::size_t(const std::string&)>>;

// In the started program: when the flag is given, runs the reader it names after `prepare` and
// prints its peak bytes per object; the program then ends with the status answered.
inline std::optional<int> peakChild(int argc, char** argv, const PeakReaders& readers,
                                    const std::function<void()>& prepare) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind(peakFlag, 0) != 0)
            continue;
        const std::string what = arg.substr(std::strlen(peakFlag));
        const std::size_t bar = what.find('|');
        const auto it = readers.find(what.substr(0, bar));
        if (bar == std::string::npos || it == readers.end())
            return 2;
        prepare();
        // Resets the peak to the resident size now (Linux 4.0 and later).
        if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", f);
            std::fclose(f);
        }
        const std::size_t before = statusBytes("VmRSS");
        const std::size_t objects = it->second(what.substr(bar + 1));
        const std::size_t peak = statusBytes("VmHWM");
        if (objects == 0)
            return 1;
        std::printf("%.1f\n", static_cast<double>(peak - std::min(peak, before)) /
                                  static_cast<double>(objects));
        return 0;
    }
    return std::nullopt;
}

// Runs this program again to measure one reader on one file; nullopt when that fails.
inline std::optional<double> peakBytesPerObject(const std::string& reader,
                                                const std::string& file) {
    int fds[2];
    if (pipe(fds) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string exe = "/proc/self/exe";
    std::string arg = std::string(peakFlag) + reader + "|" + file;
    char* args[] = {exe.data(), arg.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, exe.c_str(), &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t got = 0;
    while (spawned == 0 && (got = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(got));
    close(fds[0]);
    if (spawned != 0)
        return std::nullopt;
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.empty())
        return std::nullopt;
    return std::strtod(out.c_str(), nullptr);
}

// Each reader's figure on the file, or "failed".
inline void printBytesPerObject(const std::string& title, const std::string& file,
                                const std::vector<std::string>& readers) {
    std::printf("\n%s: peak resident bytes added per object\n", title.c_str());
    for (const std::string& name : readers)
        if (const std::optional<double> value = peakBytesPerObject(name, file))
            std::printf("  %-28s %10.0f\n", name.c_str(), *value);
        else
            std::printf("  %-28s %10s\n", name.c_str(), "failed");
}

} // namespace qv::bench
