/*
 * Runs an external office converter as a child process and answers the path of the file it wrote.
 * A conversion spawns the program with a private profile, polls it until it exits or passes its
 * limit, and then looks for the output file. Rendering a document chains two conversions, to PDF
 * and then to EMF, in one temporary folder that is removed once the picture is loaded. A failed
 * conversion comes back as an empty path with a reason, which the rendering turns into an
 * exception.
 */
#include "bitmap/r_office.h"

#include "platform/gfx/Metafile.h"
#include "platform/sys/OfficeProfile.h"
#include "platform/sys/System.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qv::r_office {

std::string converter = "soffice";
int32_t timeoutSeconds = 120;

std::string converterPath() {
    return findOnPath(converter);
}

std::string findOnPath(const std::string& program) {
    if (program.find('/') != std::string::npos)
        return ::access(program.c_str(), X_OK) == 0 ? program : std::string{};
    const char* path = std::getenv("PATH");
    const std::string all = path ? path : "";
    std::size_t from = 0;
    while (from <= all.size()) {
        const std::size_t colon = all.find(':', from);
        const std::string dir =
            all.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
        // An empty entry, as in "/bin::/usr/bin" or from an unset PATH, is skipped, not taken as
        // the current folder.
        if (!dir.empty()) {
            const std::string full = dir + "/" + program;
            struct stat st {};
            // X_OK on a folder means searchable, so a folder with the program's name would pass
            // without the regular-file test.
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

std::string makeWorkFolder(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp overwrites the six X in place, so it needs a writable, null-terminated buffer.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))
        return {};
    return buf.data();
}

// Walks the tree with an explicit stack, deleting files on the way and listing each folder before
// those inside it. Failures are ignored: what cannot be deleted stays.
void removeTree(const std::string& dir) {
    std::vector<std::string> stack{dir};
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
                // lstat does not follow links, so a link to a folder is itself unlinked and its
                // target is left alone.
                if (::lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                    stack.push_back(full);
                else
                    ::unlink(full.c_str());
            }
            ::closedir(h);
        }
    }
    // rmdir needs an empty folder; the reverse order takes inner folders before the ones that hold
    // them.
    for (auto it = dirs.rbegin(); it != dirs.rend(); ++it)
        ::rmdir(it->c_str());
}

namespace {

// Gives the name the output file is expected under: "/in/report.v2.doc" becomes "report.v2". A dot
// in first place starts no extension, so ".doc" stays whole.
std::string baseWithoutExt(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = base.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        base.resize(dot);
    return base;
}

} // namespace

std::string convert(const std::string& source, const std::string& format, const std::string& outDir,
                    const std::string& profile, const std::string& inFilter, std::string& error) {
    const std::string program = converterPath();
    if (program.empty()) {
        error = converter + " is not installed";
        return {};
    }
    return convert(program, timeoutSeconds, source, format, outDir, profile, inFilter, error);
}

std::string convert(const std::string& program, int32_t timeout, const std::string& source,
                    const std::string& format, const std::string& outDir,
                    const std::string& profile, const std::string& inFilter, std::string& error,
                    bool* started) {
    if (started)
        *started = false;
    // A fresh profile would first run the suite's graphics self-tests, many times the conversion.
    plat::prepareOfficeProfile(profile, program);
    std::vector<std::string> args = {program, "--headless", "--norestore",
                                     "-env:UserInstallation=file://" + profile};
    if (!inFilter.empty())
        args.push_back("--infilter=" + inFilter);
    args.emplace_back("--convert-to");
    args.push_back(format);
    args.emplace_back("--outdir");
    args.push_back(outDir);
    args.push_back(source);
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change from here until the spawn.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    // In a process group of its own, so that stopping it stops the helpers it started.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 gives the child a group numbered like its own pid, which the kill of -pid below
    // relies on.
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, program.c_str(), &fa, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        error = "cannot start " + program;
        return {};
    }
    if (started)
        *started = true;
    // The converter is a separate process with no event to wait on but its exit. A busy machine
    // only slows it down, so the clock alone does not stop it: it is stopped once it has used
    // `timeout` seconds of processor time (it runs away), or has spent `timeout` seconds doing next
    // to nothing, neither running nor waiting for the processor or the disk (it waits for
    // something that does not come).
    using Clock = std::chrono::steady_clock;
    int status = 0;
    double used = 0;
    double seen = 0;
    auto lookedAt = Clock::now();
    auto activeAt = lookedAt;
    for (;;) {
        // WNOHANG answers 0 while the child runs. An error other than an interrupted call ends the
        // loop too, instead of polling on without a child.
        const pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid || (w < 0 && errno != EINTR))
            break;
        const auto now = Clock::now();
        if (now - lookedAt >= std::chrono::milliseconds(500)) {
            const double interval = std::chrono::duration<double>(now - lookedAt).count();
            lookedAt = now;
            const plat::ProcessActivity activity = plat::processTreeActivity(pid);
            // A helper process that ended takes its seconds out of the sum: the count goes on
            // from there.
            const double gained = std::max(0.0, activity.seconds) - seen;
            // If 10 s were seen and the sum falls to 7, gained is -3: used stays and seen becomes
            // 7, so a following sum of 7.4 adds 0.4.
            seen = std::max(0.0, activity.seconds);
            used += std::max(0.0, gained);
            // Five percent of the interval is enough to count as active: 25 ms of processor time
            // in 0.5 s.
            if (activity.busy || gained >= interval / 20)
                activeAt = now;
            // Either limit kills the whole group; the blocking waitpid then collects the child, so
            // that it does not stay behind as a zombie.
            if (used >= timeout || now - activeAt > std::chrono::seconds(timeout)) {
                ::kill(-pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                error = "the conversion of " + source + " took too long";
                return {};
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The exit status is not consulted: a non-empty file of this name means success. The name ends
    // in format, which must therefore be a bare extension.
    const std::string produced = outDir + "/" + baseWithoutExt(source) + "." + format;
    struct stat st {};
    if (::stat(produced.c_str(), &st) != 0 || st.st_size == 0) {
        error = "the converter produced no " + format + " from " + source;
        return {};
    }
    return produced;
}

std::unique_ptr<plat::gfx::Metafile> OLEtoMetafile(const std::string& fileName) {
    const std::string work = makeWorkFolder("qv-ole");
    if (work.empty())
        throw std::runtime_error("cannot make a temporary folder to render " + fileName);
    const std::string profile = work + "/profile";
    std::string error;
    const std::string pdf = convert(fileName, "pdf", work + "/pdf", profile, "", error);
    // Stays empty when the first step failed; the second is then skipped and error keeps the first
    // reason.
    std::string emf;
    if (!pdf.empty())
        emf = convert(pdf, "emf", work + "/emf", profile, "draw_pdf_import", error);
    auto mf = std::make_unique<plat::gfx::Metafile>();
    std::string loadError;
    // The EMF lies inside work, so it has to be loaded before the folder is removed.
    const bool ok = !emf.empty() && mf->loadFromFile(emf, &loadError);
    removeTree(work);
    if (!ok)
        throw std::runtime_error("cannot render " + fileName + ": " +
                                 (error.empty() ? loadError : error));
    return mf;
}

} // namespace qv::r_office
