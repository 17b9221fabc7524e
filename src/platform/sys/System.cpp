/*
 * Answers questions about the machine, the user and running processes from /proc, the environment
 * and C library calls, with a fallback where a source fails. Only the separators and the clock
 * tick rate are kept between calls. One osDescription gathers the release text and kernel name,
 * and the other turns them into a caption. processTreeActivity walks a process and its
 * descendants, while restartWithHugePageHeap replaces the running program.
 */
#include "platform/sys/System.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <langinfo.h>
#include <locale.h>
#include <pwd.h>
#include <sstream>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace qv::plat {

std::string executablePath() {
    std::vector<char> buf(PATH_MAX + 1);
    // readlink writes no terminating zero, so the string is built from the length it returns.
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return "./quorvane";
    return std::string(buf.data(), static_cast<std::size_t>(n));
}

std::string userName() {
    // The user database comes before USER, so a changed environment does not alter the name of a
    // user it knows.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name && *pw->pw_name)
        return pw->pw_name;
    if (const char* u = std::getenv("USER"); u && *u)
        return u;
    return "user";
}

namespace {
// Reads the numeric part of the user's locale through a locale object of its own. The texts belong
// to that object, so they are copied before it is freed. A locale that cannot be opened, or a
// separator it leaves empty, keeps the defaults "." and ",".
struct Separators {
    std::string decimal = ".";
    std::string thousand = ",";
    Separators() {
        locale_t loc = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
        if (!loc)
            return;
        const char* d = ::nl_langinfo_l(RADIXCHAR, loc);
        const char* t = ::nl_langinfo_l(THOUSEP, loc);
        if (d && *d)
            decimal = d;
        if (t && *t)
            thousand = t;
        ::freelocale(loc);
    }
};
const Separators& separators() {
    static const Separators s;
    return s;
}
} // namespace

const std::string& localeDecimalSeparator() {
    return separators().decimal;
}
const std::string& localeThousandSeparator() {
    return separators().thousand;
}

namespace {

// The value of KEY=VALUE in an os-release text, quotes and escapes removed; empty when absent.
std::string releaseField(const std::string& text, const std::string& key) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Looks at the start of the line only, and with the equals sign: VERSION does not match a
        // line VERSION_ID="12".
        if (line.rfind(key + "=", 0) != 0)
            continue;
        std::string v = line.substr(key.size() + 1);
        while (!v.empty() && (v.back() == '\r' || v.back() == ' '))
            v.pop_back();
        // Needs two characters, so that a lone quote is not taken for both the opening and the
        // closing one.
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        std::string out;
        for (std::size_t i = 0; i < v.size(); ++i) {
            // A backslash is dropped and the character after it kept as it is: a\"b gives a"b. One
            // at the very end stays.
            if (v[i] == '\\' && i + 1 < v.size())
                ++i;
            out += v[i];
        }
        return out;
    }
    return {};
}

std::string fileText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream s;
    // An os-release file is a few hundred bytes; a huge one is not read whole.
    char buf[4096];
    in.read(buf, sizeof buf);
    s.write(buf, in.gcount());
    return s.str();
}

} // namespace

std::string osDescription(const std::string& osRelease, const std::string& kernel) {
    std::string name = releaseField(osRelease, "PRETTY_NAME");
    if (name.empty()) {
        name = releaseField(osRelease, "NAME");
        const std::string version = releaseField(osRelease, "VERSION");
        if (!name.empty() && !version.empty())
            name += " " + version;
    }
    if (name.empty())
        name = "Linux";
    if (!kernel.empty())
        name += " (" + kernel + ")";
    return name;
}

std::string osDescription() {
    std::string release = fileText("/etc/os-release");
    if (release.empty())
        release = fileText("/usr/lib/os-release");
    std::string kernel;
    utsname u{};
    if (::uname(&u) == 0)
        kernel = std::string(u.sysname) + " " + u.release;
    return osDescription(release, kernel);
}

bool machineIs64Bit() {
    utsname u{};
    if (::uname(&u) != 0)
        return sizeof(void*) == 8;
    const std::string m = u.machine;
    // Names such as x86_64, aarch64 and ppc64le contain "64"; s390x is a 64-bit machine whose name
    // does not.
    return m.find("64") != std::string::npos || m == "s390x";
}

uint64_t physicalMemoryBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long size = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || size <= 0)
        return 0;
    // Both factors are widened first, so that the product does not overflow where long has 32
    // bits.
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
}

bool runsAsAdministrator() {
    return ::geteuid() == 0;
}

namespace {

// A file of /proc read whole with plain system calls: a process that ends meanwhile only makes the
// text short or empty.
std::string readProcText(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    // Files in /proc do not tell their size beforehand, so reading goes on until nothing more
    // comes.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

// The fields of a stat line after the command's name, which is in brackets and may hold spaces
// and brackets itself: the fields follow the last bracket. Empty when the line is not whole.
std::vector<std::string> procStatFields(const std::string& text, std::size_t count) {
    std::vector<std::string> fields;
    // In "7 (a) b) S 1" the last bracket ends the name "a) b", and the first field is "S".
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return fields;
    std::size_t at = close + 1;
    while (fields.size() < count) {
        at = text.find_first_not_of(' ', at);
        if (at == std::string::npos)
            return {};
        // With no further space `end` is npos: substr takes the rest, and the next round, if more
        // fields are wanted, finds nothing and returns an empty list.
        const std::size_t end = text.find(' ', at);
        fields.push_back(text.substr(at, end - at));
        at = end;
    }
    return fields;
}

} // namespace

// Works through a stack of process ids, adding up the times and pushing the children found on the
// way. Processes may end during the walk, so the sum is a snapshot, and it can fall between two
// calls when a child has gone.
ProcessActivity processTreeActivity(int pid) {
    ProcessActivity activity;
    static const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    std::vector<int> todo{pid};
    while (!todo.empty()) {
        const int id = todo.back();
        todo.pop_back();
        const std::string proc = "/proc/" + std::to_string(id);
        // After the name: state, parent, ... user ticks (12th) and system ticks (13th).
        const std::vector<std::string> fields = procStatFields(readProcText(proc + "/stat"), 13);
        // A vanished child is skipped, but without the first process the answer is the default
        // one, with negative seconds.
        if (fields.empty()) {
            if (id == pid)
                return {};
            continue;
        }
        // The first process lifts the sum from -1 to 0 before adding. With 100 ticks a second, 250
        // user and 50 system ticks add 3 seconds.
        activity.seconds = std::max(activity.seconds, 0.0) +
                           (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) / tick;
        // Each thread's state, and the processes each thread started.
        std::error_code ec;
        for (std::filesystem::directory_iterator t(proc + "/task", ec), end; !ec && t != end;
             t.increment(ec)) {
            const std::string task = t->path().string();
            const std::vector<std::string> state = procStatFields(readProcText(task + "/stat"), 1);
            // R is running or ready to run, D an uninterruptible wait, typically for the disk. One
            // such thread in the tree is enough.
            if (!state.empty() && (state[0] == "R" || state[0] == "D"))
                activity.busy = true;
            std::istringstream children(readProcText(task + "/children"));
            for (int child = 0; children >> child;)
                todo.push_back(child);
        }
    }
    return activity;
}

// The new start finds the setting in its environment and returns at the first check, which keeps
// the program from restarting for ever. A successful execv does not return and discards all
// memory, so this belongs at the start of the program, before there is work to lose.
void restartWithHugePageHeap(char** argv) {
    static constexpr char kTunable[] = "glibc.malloc.hugetlb=1";
    const char* given = std::getenv("GLIBC_TUNABLES");
    const std::string before = given ? given : "";
    if (before.find("glibc.malloc.hugetlb") != std::string::npos)
        return;
    const std::string value = before.empty() ? kTunable : before + ":" + kTunable;
    if (::setenv("GLIBC_TUNABLES", value.c_str(), 1) != 0)
        return;
    ::execv("/proc/self/exe", argv);
    // Reached when execv failed: the variable goes back to its former state, unset if it was
    // unset, so that programs started later do not inherit the setting.
    if (given)
        ::setenv("GLIBC_TUNABLES", before.c_str(), 1);
    else
        ::unsetenv("GLIBC_TUNABLES");
}

} // namespace qv::plat
