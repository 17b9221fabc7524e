/*
 * Runs other programs for tests, waits on their work, and finds files of the build and source
 * trees. Both run functions only choose where the output goes and leave starting and waiting to
 * one shared helper. The waiting functions poll: one rereads a file until it has content, the
 * other asks a condition while the processor time of given processes shows progress. The source
 * root comes from the CMake cache in the build folder, so finding it needs the build folder first;
 * each is looked up once and then kept.
 */
#include "support/Programs.h"

#include "platform/sys/System.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

extern char** environ;

namespace qv::test {

namespace {

// The build folder: the nearest folder above the test program that holds CMakeCache.txt.
const std::filesystem::path& buildRoot() {
    static const std::filesystem::path root = [] {
        std::filesystem::path dir = std::filesystem::path(plat::executablePath()).parent_path();
        // The filesystem root is its own parent, so the last test is what ends the climb when no
        // folder holds a cache; the root is then the result, with no error raised.
        while (!dir.empty() && !std::filesystem::exists(dir / "CMakeCache.txt") &&
               dir != dir.parent_path())
            dir = dir.parent_path();
        return dir;
    }();
    return root;
}

// The source root the build was configured from, as the build's cache names it.
const std::filesystem::path& sourceRoot() {
    static const std::filesystem::path root = [] {
        std::ifstream cache(buildRoot() / "CMakeCache.txt");
        const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
        for (std::string line; std::getline(cache, line);)
            if (line.rfind(key, 0) == 0)
                return std::filesystem::path(line.substr(key.size()));
        // Without a matching line the path is empty, and sourceFile then gives back its relative
        // argument as it is.
        return std::filesystem::path();
    }();
    return root;
}

// Starts the program with the given file actions and waits for it: the exit status, or -1 when it
// could not start or did not exit.
int spawnAndWait(const std::vector<std::string>& args, const posix_spawn_file_actions_t& fa) {
    std::vector<char*> argv;
    // The pointers borrow the strings in `args`, which must stay unchanged until the spawn call
    // returns; the null after them marks the end of the list.
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    // A program killed by a signal has no exit status, so it too ends up as -1.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

int runProgram(const std::vector<std::string>& args, const std::string& log) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Descriptor 1 must be opened before it is duplicated onto 2: both then share one open file,
    // and output and errors land in the log in the order they were written.
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    const int status = spawnAndWait(args, fa);
    posix_spawn_file_actions_destroy(&fa);
    return status;
}

int runProgramSplit(const std::vector<std::string>& args, const std::string& out,
                    const std::string& err) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int status = spawnAndWait(args, fa);
    posix_spawn_file_actions_destroy(&fa);
    return status;
}

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string dir = rest.substr(0, colon);
        // Empty PATH entries are skipped. For "/usr/bin:/bin" the first round tries "/usr/bin" and
        // leaves "/bin"; the second finds no colon, tries all of it and leaves nothing, which ends
        // the loop.
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    }
    return false;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file is read once before the clock is consulted, so a bound of zero still returns text that
// is already there. The first non-empty read is returned as it stands.
std::string awaitFileText(const std::string& path, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string text = slurp(path);
    while (text.empty() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        text = slurp(path);
    }
    return text;
}

double processTreeSeconds(int pid) {
    return plat::processTreeActivity(pid).seconds;
}

bool awaitWhileWorking(const std::function<bool()>& done, const std::vector<int>& workers,
                       std::chrono::milliseconds quiet, std::chrono::milliseconds every,
                       std::chrono::milliseconds ceiling) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // A process that is gone reports a negative value; counting it as zero keeps it from
    // cancelling the work of the others.
    auto used = [&] {
        double sum = 0;
        for (const int pid : workers)
            sum += std::max(0.0, processTreeSeconds(pid));
        return sum;
    };
    // The work seen when the current quiet stretch began, and when that was; the processes are
    // looked at twice a second at most.
    const double needed = std::chrono::duration<double>(quiet).count() / 20;
    double mark = used();
    auto markTime = start;
    auto lookedAt = start;
    while (!done()) {
        const auto now = Clock::now();
        if (now - start > ceiling)
            return false;
        if (now - lookedAt >= std::chrono::milliseconds(500)) {
            lookedAt = now;
            // A process that ended takes its seconds out of the sum: the count goes on from there.
            const double work = used();
            // With `quiet` at 60 s, `needed` is 3 s. If the mark is 10 and a worker that had used
            // 4 s ends, the sum falls to 6 and so does the mark; progress then counts from 9
            // rather than 13.
            mark = std::min(mark, work);
            if (work - mark >= needed) {
                mark = work;
                // The mark moves only when enough work has gathered, so small amounts add up
                // across looks within one quiet stretch.
                markTime = now;
            } else if (now - markTime > quiet) {
                // Asked once more, since the condition may have come true while the processes were
                // being looked at.
                return done();
            }
        }
        std::this_thread::sleep_for(every);
    }
    return true;
}

std::string buildFile(const std::string& relative) {
    return (buildRoot() / relative).string();
}

std::string sourceFile(const std::string& relative) {
    return (sourceRoot() / relative).string();
}

} // namespace qv::test
