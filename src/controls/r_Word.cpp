#include "controls/r_Word.h"

#include "foundation/r_base.h"
#include "foundation/r_base_boxes.h"
#include "platform/sys/FileIO.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qv {

namespace r_Word {
std::string converter = "soffice";
int32_t timeoutSeconds = 120;
} // namespace r_Word

namespace {

std::string onPath(const std::string& program) {
    if (program.find('/') != std::string::npos)
        return ::access(program.c_str(), X_OK) == 0 ? program : std::string{};
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "";
    std::size_t from = 0;
    while (from <= all.size()) {
        const std::size_t colon = all.find(':', from);
        const std::string dir =
            all.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
        if (!dir.empty()) {
            const std::string full = dir + "/" + program;
            struct stat st {};
            if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                ::access(full.c_str(), X_OK) == 0)
                return full;
        }
        if (colon == std::string::npos)
            break;
        from = colon + 1;
    }
    return {};
}

void removeTree(const std::string& dir) {
    const std::string cmd = dir; // no shell: walk it ourselves
    std::vector<std::string> stack{cmd};
    std::vector<std::string> dirs;
    while (!stack.empty()) {
        const std::string d = stack.back();
        stack.pop_back();
        dirs.push_back(d);
        if (DIR* h = ::opendir(d.c_str())) {
            while (const dirent* e = ::readdir(h)) {
                const std::string n = e->d_name;
                if (n == "." || n == "..")
                    continue;
                const std::string full = d + "/" + n;
                struct stat st {};
                if (::lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                    stack.push_back(full);
                else
                    ::unlink(full.c_str());
            }
            ::closedir(h);
        }
    }
    for (auto it = dirs.rbegin(); it != dirs.rend(); ++it)
        ::rmdir(it->c_str());
}

std::string baseWithoutExt(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = base.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        base.resize(dot);
    return base;
}

} // namespace

bool doc2rtf(const std::string& source, const std::string& target, std::string* error) {
    const auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    const std::string program = onPath(r_Word::converter);
    if (program.empty()) {
        r_base::yo("Could not start MS Word");
        return fail("Could not start MS Word");
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qv-doc2rtf-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))
        return fail("cannot make a temporary folder");
    const std::string work = buf.data();
    const std::string out = work + "/out";
    ::mkdir(out.c_str(), 0700);
    // Each conversion has its own profile, so that running windows never share one.
    const std::string profile = "-env:UserInstallation=file://" + work + "/profile";
    std::vector<std::string> args = {program, "--headless", "--norestore", profile, "--convert-to",
                                     "rtf",   "--outdir",   out,           source};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        removeTree(work);
        r_base::yo("Could not start MS Word");
        return fail("Could not start MS Word");
    }
    int status = 0;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(r_Word::timeoutSeconds);
    for (;;) {
        const pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid || (w < 0 && errno != EINTR))
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            removeTree(work);
            return fail("the conversion took too long");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string produced = out + "/" + baseWithoutExt(source) + ".rtf";
    const std::optional<std::string> bytes = plat::readWholeFile(produced);
    removeTree(work);
    if (!bytes || bytes->empty())
        return fail("the converter produced no RTF from " + source);
    std::string err;
    if (!plat::writeFileAtomic(target, *bytes, &err))
        return fail("cannot write " + target + ": " + err);
    return true;
}

} // namespace qv
