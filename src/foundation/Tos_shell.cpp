// Shell, process and system services: programs started with argument vectors and waited for,
// documents and addresses handed to the desktop, special folders, shortcuts as desktop entries,
// blob signatures, resize-handle hit tests, the work area, program sounds and memory figures.
//
// Nothing here runs a shell: every program gets its arguments as a vector. What comes from data
// (addresses, file names in link files) is opened only when it is an http(s) address or a
// document; executables, desktop entries and scripts named by data are refused.
#include "foundation/Tos.h"
#include "foundation/Tos_shell_p.h"

#include "foundation/r_base.h"
#include "foundation/r_base_boxes.h"
#include "foundation/r_fileBase.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Hex.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/Sound.h"
#include "platform/sys/System.h"
#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WinControl.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <magic.h>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

// Two ways of starting programs meet here. Launch, ReStart, gotoWeb and openDocument go through
// runShell, which calls the runner stored by setShellRunner or, when none is stored, realRunner,
// and does not wait for the result. ExecAndWait and runAndWait call spawnProcess directly, so a
// stored runner does not see them; both turn the wait status into a number with exitCodeOf.
// Command lines given as one string are first cut by splitCommandLine, and files to be shown must
// pass documentRefusal. Between calls the helpers keep the runner, guarded by runnerMutex, and the
// libmagic handle in contentType, guarded by its own lock.
extern char** environ;

namespace qv {

namespace shell_detail {

namespace {

// Guards the function held by runnerSlot. runnerSlot does not lock, so whoever touches the slot
// must hold this mutex, as setShellRunner and runShell do.
std::mutex runnerMutex;
// A local static is built on first use, so the slot works whatever the order in which globals of
// different files are initialised. It starts empty, which runShell takes as the sign to use
// realRunner.
Tos::TshellRunner& runnerSlot() {
    static Tos::TshellRunner runner;
    return runner;
}

// Argument vectors as execve takes them; the strings must outlive the result.
std::vector<char*> cArgv(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    out.reserve(argv.size() + 1);
    // The loop variable must stay a reference: a copy would end with each turn and leave its
    // pointer dangling in the result.
    for (const std::string& a : argv)
        out.push_back(const_cast<char*>(a.c_str()));
    // The null pointer marks the end of the vector for execve; it is the one extra place reserved
    // above.
    out.push_back(nullptr);
    return out;
}

// Spawned children start with every signal at its default and none blocked, whatever this
// process ignores or blocks. `outFd` >= 0 becomes their stdout and stderr. 0 or an errno value.
int spawnProcess(const std::vector<std::string>& argv, pid_t& pid, int outFd) {
    // Without this test an empty vector would make args[0] the closing null pointer. ENOENT lets
    // callers report it like a program that was not found.
    if (argv.empty() || argv.front().empty())
        return ENOENT;
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attr, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    // The two signal sets count only when their flags are named here; otherwise the child would
    // inherit this process's ignored and blocked signals.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 do not carry close-on-exec, so they stay open in the new program,
    // while the pipe ends that runAndWait opened with O_CLOEXEC close by themselves. With -1 the
    // child writes to the same output as this process.
    if (outFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, outFd, STDERR_FILENO);
    }
    std::vector<char*> args = cArgv(argv);
    // A name without a slash is looked up in PATH. The error comes back as the return value, not
    // through errno, so callers must pass rc to strerror. The pid is meaningful only when rc is 0.
    const int rc = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc;
}

// Follows the shells' custom for a child ended by a signal: 128 plus the signal number, so SIGKILL
// (9) gives 137. A program that itself exits with 137 cannot be told apart from that.
int exitCodeOf(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// A child nobody waits for is collected by a thread of its own, so that it leaves no zombie.
void reapInBackground(pid_t pid) {
    try {
        // The pid is captured by value because the detached thread outlives this call. The wait is
        // repeated when a signal interrupts it.
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the child stays a zombie until this process ends.
        r_base::log("no thread to collect child " + std::to_string(pid));
    }
}

// True means that the program was started, not that it succeeded: its exit status is collected in
// the background and dropped.
bool realRunner(const std::vector<std::string>& argv) {
    pid_t pid = 0;
    const int rc = spawnProcess(argv, pid, -1);
    if (rc != 0) {
        r_base::log("cannot start " + (argv.empty() ? std::string() : argv.front()) + ": " +
                    std::strerror(rc));
        return false;
    }
    reapInBackground(pid);
    return true;
}

// Only the part after the last dot of the file name counts, in lower case and without the dot:
// "a.tar.GZ" gives "gz". A name without a dot, or ending in one, gives an empty string.
std::string lowerExt(const std::string& path) {
    const std::string name = r_fileBase::ExtractFileName(path);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : plat::asciiLower(name.substr(dot + 1));
}

// Extensions of files that run rather than show: desktop entries, programs, installers and the
// scripts of the usual interpreters (Windows ones included: a desktop may hand them to an
// emulator).
constexpr std::array<std::string_view, 40> kRunnableExtensions{
    "desktop", "directory", "sh",  "bash", "zsh", "ksh", "csh",        "tcsh",
    "fish",    "command",   "py",  "pyw",  "pyc", "pl",  "pm",         "rb",
    "php",     "lua",       "tcl", "js",   "mjs", "jar", "exe",        "com",
    "bat",     "cmd",       "msi", "scr",  "pif", "vbs", "vbe",        "wsf",
    "ps1",     "appimage",  "run", "bin",  "so",  "deb", "flatpakref", "flatpakrepo"};

int hexValue(char c) {
    return plat::hexDigitValue(c);
}

std::string percentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Both digits must lie inside the text. "%41" has size 3, so at i = 0 the test 2 < 3 holds
        // and 4 * 16 + 1 = 65 gives "A". A cut-off "%4" or an escape with a character that is no
        // hex digit is copied as it stands.
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = hexValue(s[i + 1]);
            const int lo = hexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           plat::sameTextAscii(text.substr(0, prefix.size()), prefix);
}

// The local path of a "file:" address: the host must be empty or "localhost", the fragment and
// query are dropped, escapes are decoded. Empty when the address names no local absolute path.
std::string fileUrlToPath(std::string_view url) {
    // The caller must already have matched the "file:" prefix, as gotoWeb does; substr throws when
    // the text is shorter than 5 characters.
    std::string_view rest = url.substr(5); // after "file:"
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && !plat::sameTextAscii(host, "localhost"))
            return {};
        if (slash == std::string_view::npos)
            return {};
        rest.remove_prefix(slash);
    }
    const std::size_t cut = rest.find_first_of("#?");
    if (cut != std::string_view::npos)
        rest = rest.substr(0, cut);
    std::string path = percentDecode(rest);
    // "%00" decodes to a null byte, at which the C file calls would end the path, so such an
    // address is turned down.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos)
        return {};
    return path;
}

} // namespace

bool runShell(const std::vector<std::string>& argv) {
    Tos::TshellRunner runner;
    {
        // The runner is copied under the lock and called after it is released. A runner may
        // therefore take its time, or call setShellRunner itself, without blocking on this mutex,
        // which the same thread may not lock twice.
        std::lock_guard lock(runnerMutex);
        runner = runnerSlot();
    }
    return runner ? runner(argv) : realRunner(argv);
}

// Gives the child's exit code, or -1 when the pipe, the start or the wait fails. `output` may be
// null; it receives stdout and stderr mixed as they arrived, or the error text when the program
// could not be started. When the pipe or the wait fails, it is left as it was.
int runAndWait(const std::vector<std::string>& argv, std::string* output) {
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    pid_t pid = 0;
    // This process gives up its own write end right after the spawn, whether or not that worked.
    // read reports the end only when every copy of the write end is closed, so a copy kept here
    // would make the loop below wait for ever.
    const int rc = spawnProcess(argv, pid, fds[1]);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        if (output)
            *output = std::strerror(rc);
        return -1;
    }
    std::string text;
    char buffer[4096];
    // The pipe is emptied before the child is waited for: a child that fills the pipe blocks until
    // someone reads, so waiting first could leave both sides stuck. A read interrupted by a signal
    // is simply tried again.
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (output)
        *output = std::move(text);
    return exitCodeOf(status);
}

// Blanks outside quotes separate arguments, and the quotes themselves are dropped. `inArg` is kept
// apart from `current` so that an empty quoted argument is not lost: -o "my file" "" gives three
// arguments, the last one empty. Backslashes have no special meaning.
std::vector<std::string> splitCommandLine(std::string_view text) {
    std::vector<std::string> args;
    std::string current;
    bool inArg = false;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            inArg = true;
            // Inside quotes a doubled quote stands for one quote character and does not end the
            // quoted part: "say ""hi""" gives say "hi". The second quote is skipped by the extra
            // step of i.
            if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
                current.push_back('"');
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            if (inArg)
                args.push_back(std::move(current));
            // A moved-from string has no specified content, so it is emptied before the next
            // argument starts.
            current.clear();
            inArg = false;
        } else {
            current.push_back(c);
            inArg = true;
        }
    }
    // The last argument has no blank after it to end it. An unclosed quote also ends here, its
    // argument running to the end of the text.
    if (inArg)
        args.push_back(std::move(current));
    return args;
}

bool isHttpAddress(std::string_view text) {
    return (startsWithNoCase(text, "http://") && text.size() > 7) ||
           (startsWithNoCase(text, "https://") && text.size() > 8);
}

// Returns an empty string when the file may be opened, otherwise the reason, worded so that
// openDocument can put it after the path in the log. The tests run from the cheap ones on name and
// mode to those that read the content. stat follows symbolic links, so the type and mode are those
// of the file linked to.
std::string documentRefusal(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return "it does not exist";
    if (S_ISDIR(st.st_mode))
        return "it is a folder";
    if (!S_ISREG(st.st_mode))
        return "it is not a regular file";
    const std::string ext = lowerExt(path);
    if (ext == "desktop" || ext == "directory" || ext == "kdelnk")
        return "it is a desktop entry";
    if (std::find(kRunnableExtensions.begin(), kRunnableExtensions.end(), ext) !=
        kRunnableExtensions.end())
        return "it is a script or program";
    // 64 bytes cover all the tests on the start of the file: the one reaching farthest accepts a
    // 15-character text beginning at offset 32, which ends within the first 47 bytes.
    char head[64] = {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "it cannot be read";
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    if (n >= 2 && head[0] == '#' && head[1] == '!')
        return "it is a script";
    // A desktop entry under another name: the desktop knows it by these first words (anywhere
    // in the first 32 bytes for the first) and would start what it names.
    const std::string_view start(head, n > 0 ? static_cast<std::size_t>(n) : 0);
    const std::size_t entry = start.find("[Desktop Entry]");
    if ((entry != std::string_view::npos && entry <= 32) ||
        start.substr(0, 15) == "[Desktop Action" || start.substr(0, 19) == "[KDE Desktop Entry]")
        return "it is a desktop entry";
    // The literal is in two pieces because a hex escape takes in every hex digit that follows: in
    // one piece, the E of ELF would become part of the escape.
    if ((n >= 4 && std::memcmp(head,
                               "\x7F"
                               "ELF",
                               4) == 0) ||
        (n >= 2 && head[0] == 'M' && head[1] == 'Z'))
        return "it is a program";
    // The type the content names decides, not the mode: every file on a FAT or NTFS stick has
    // its execute bits set. A program or script that the tests above missed is refused by its
    // type; an executable file whose content names no type of document is refused too.
    const std::string type = contentType(path);
    if (isProgramType(type))
        return "it is a program or script (" + type + ")";
    if ((st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 &&
        (type.empty() || type == "application/octet-stream"))
        return "it is executable and of no known document type";
    return {};
}

// Gives the MIME type that libmagic reads from the content, following symbolic links. The result
// is empty when the handle could not be loaded or the file could not be examined, so callers must
// treat empty as "unknown".
std::string contentType(const std::string& path) {
    // One libmagic handle for the process, loaded once, used under a lock (it is not safe for
    // threads).
    static std::mutex mu;
    // A function static is initialised once even when several threads arrive together. A failed
    // load leaves it null, and it is not tried again while this process runs.
    static magic_t cookie = [] {
        magic_t m =
            magic_open(MAGIC_MIME_TYPE | MAGIC_SYMLINK | MAGIC_ERROR | MAGIC_NO_CHECK_COMPRESS);
        if (m && magic_load(m, nullptr) != 0) {
            magic_close(m);
            m = nullptr;
        }
        return m;
    }();
    const std::lock_guard lock(mu);
    if (!cookie)
        return {};
    // The text belongs to libmagic and may change with the next call on the handle, so it is
    // copied into a string while the lock is still held.
    const char* type = magic_file(cookie, path.c_str());
    return type ? std::string(type) : std::string();
}

bool isProgramType(std::string_view type) {
    static constexpr std::array<std::string_view, 14> kPrograms{
        "application/x-executable",   "application/x-pie-executable",
        "application/x-sharedlib",    "application/x-mach-binary",
        "application/x-dosexec",      "application/vnd.microsoft.portable-executable",
        "application/x-msdownload",   "application/x-ms-dos-executable",
        "application/x-desktop",      "application/x-shellscript",
        "application/x-java-archive", "application/java-archive",
        "application/x-elf",          "application/x-object"};
    if (std::find(kPrograms.begin(), kPrograms.end(), type) != kPrograms.end())
        return true;
    // Scripts: text/x-shellscript, text/x-python, text/x-perl, text/x-script.python, ...
    static constexpr std::array<std::string_view, 9> kScriptTypes{
        "text/x-shellscript", "text/x-script", "text/x-python", "text/x-perl", "text/x-ruby",
        "text/x-php",         "text/x-lua",    "text/x-tcl",    "text/x-awk"};
    // These are compared as prefixes, unlike the whole names above, so that longer forms match
    // too: "text/x-script.python" is caught by "text/x-script".
    for (std::string_view s : kScriptTypes)
        if (type.substr(0, s.size()) == s)
            return true;
    return false;
}

// True means that runShell accepted the start of xdg-open, not that the document was shown;
// xdg-open's own result is not reported back.
bool openDocument(const std::string& path) {
    const std::string why = documentRefusal(path);
    if (!why.empty()) {
        r_base::log("not opened: " + path + ": " + why);
        return false;
    }
    return runShell({"xdg-open", path});
}

// Keeps a value on one line of the entry. Unescaped, a line break in a name would end the value,
// and the rest would be read as a line of its own. desktopUnescape reverses this.
std::string desktopEscape(std::string_view value) {
    std::string out;
    for (const char c : value) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

std::string desktopUnescape(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash takes the next character with it, and an unknown pair gives that character
        // alone, which is also how a doubled backslash becomes one. A lone backslash at the very
        // end is kept.
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char n = value[++i];
            switch (n) {
            case 's':
                out.push_back(' ');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'r':
                out.push_back('\r');
                break;
            default:
                out.push_back(n);
            }
        } else {
            out.push_back(value[i]);
        }
    }
    return out;
}

// Prepares one argument for an Exec line. Percent signs are doubled first, because a single one
// introduces a field code there; then the argument is quoted if it is empty or holds a reserved
// character. So 50% becomes 50%% without quotes, and a $b becomes "a \$b". The result still needs
// desktopEscape before it goes into the file.
std::string execQuote(std::string_view argument) {
    static constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string plain;
    for (const char c : argument) {
        plain.push_back(c);
        if (c == '%')
            plain.push_back('%');
    }
    if (!plain.empty() && plain.find_first_of(reserved) == std::string::npos)
        return plain;
    std::string out = "\"";
    for (const char c : plain) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// Takes the Exec value after desktopUnescape, since quoting is the inner of the two layers. A
// backslash guards the next character only inside quotes; outside them it is an ordinary
// character. "/opt/my app/run" -x gives two arguments, the first with its blank kept.
std::vector<std::string> execArguments(std::string_view execValue) {
    std::vector<std::string> args;
    std::string current;
    bool inArg = false;
    bool quoted = false;
    for (std::size_t i = 0; i < execValue.size(); ++i) {
        const char c = execValue[i];
        if (quoted) {
            if (c == '\\' && i + 1 < execValue.size()) {
                current.push_back(execValue[++i]);
            } else if (c == '"') {
                quoted = false;
            } else {
                current.push_back(c);
            }
        } else if (c == '"') {
            quoted = true;
            inArg = true;
        } else if (c == ' ' || c == '\t') {
            if (inArg)
                args.push_back(std::move(current));
            current.clear();
            inArg = false;
        } else if (c == '%' && i + 1 < execValue.size() && execValue[i + 1] == '%') {
            current.push_back('%');
            ++i;
            inArg = true;
        } else {
            current.push_back(c);
            inArg = true;
        }
    }
    if (inArg)
        args.push_back(std::move(current));
    return args;
}

// Reads the text line by line and returns the first value of `key` inside `group`. Key and group
// must match exactly, case included. An empty result can mean either a missing key or an empty
// value.
std::string groupValue(std::string_view text, std::string_view group, std::string_view key) {
    const std::string header = "[" + std::string(group) + "]";
    bool inGroup = false;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // For the last line `end` is the text size, so `pos` moves one past it and the loop ends,
        // with or without a closing line break.
        pos = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // Each header line sets the flag anew, so leaving the wanted group is noticed as well
            // as entering it. A Name under a later "[Desktop Action ...]" is thus not taken for
            // the entry's own.
            inGroup = line == header;
            continue;
        }
        if (!inGroup)
            continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        std::string_view k = line.substr(0, eq);
        while (!k.empty() && k.back() == ' ')
            k.remove_suffix(1);
        if (k != key)
            continue;
        std::string_view v = line.substr(eq + 1);
        while (!v.empty() && v.front() == ' ')
            v.remove_prefix(1);
        // Unescaping comes after the plain blanks at both ends are cut, so a blank written as \s
        // at the start or end of the value survives.
        return desktopUnescape(v);
    }
    return {};
}

std::string desktopValue(std::string_view text, std::string_view key) {
    return groupValue(text, "Desktop Entry", key);
}

// Returns the path of the program or an empty string. A name with a slash is tested as given and
// PATH is not searched; otherwise the first match in PATH order wins.
std::string findProgram(const std::string& name) {
    auto runnable = [](const std::string& p) {
        struct stat st {};
        // Folders usually carry execute permission too, so access alone would accept them; the
        // test for a regular file keeps them out.
        return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
    };
    if (name.empty())
        return {};
    if (name.find('/') != std::string::npos)
        return runnable(name) ? name : std::string();
    const char* env = std::getenv("PATH");
    const std::string path = env && *env ? env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t colon = path.find(':', start);
        if (colon == std::string::npos)
            colon = path.size();
        std::string dir = path.substr(start, colon - start);
        start = colon + 1;
        if (dir.empty() || dir.front() != '/')
            continue; // a relative entry would depend on the current folder
        if (dir.back() != '/')
            dir.push_back('/');
        if (runnable(dir + name))
            return dir + name;
    }
    return {};
}

} // namespace shell_detail

namespace sd = shell_detail;

namespace {

// Takes off one pair of surrounding quotes, and only when both are there; a single quote character
// is left alone.
std::string unquoteProgram(std::string s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        return s.substr(1, s.size() - 2);
    return s;
}

// The stored file name of a "QVBLOB" record: N UTF-16 code units after the count at offset 6.
// False when the count runs past the blob.
bool qvBlobName(const uint8_t* p, std::size_t size, std::string& name) {
    // The fixed part is 10 bytes: the 6 letters and the 4-byte count.
    if (size < 10)
        return false;
    // The count is stored with its lowest byte first. It is held in 64 bits so that 10 + 2 * n
    // cannot wrap even for the largest 32-bit count. For n = 3 the blob needs at least 16 bytes.
    // The check must precede the allocation and the loop, which rely on it.
    const uint64_t n =
        uint64_t{p[6]} | (uint64_t{p[7]} << 8) | (uint64_t{p[8]} << 16) | (uint64_t{p[9]} << 24);
    if (10 + 2 * n > size)
        return false;
    std::u16string units(static_cast<std::size_t>(n), u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(p[10 + 2 * i] | (p[11 + 2 * i] << 8));
    name = plat::fromUtf16(units);
    return true;
}

// The number after `key` in /proc/meminfo, in bytes; nullopt when absent.
std::optional<uint64_t> meminfoBytes(const std::string& text, const std::string& key) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // The key must start the line and be followed at once by the colon, so a longer name with
        // the same beginning does not match.
        if (line.rfind(key + ":", 0) != 0)
            continue;
        std::istringstream fields(line.substr(key.size() + 1));
        uint64_t kb = 0;
        // The figures in this file are in units of 1024 bytes: "MemTotal: 16000 kB" gives
        // 16384000.
        if (fields >> kb)
            return kb * 1024;
    }
    return std::nullopt;
}

void rescaleFont(plat::ui::TControl& c, double factor, const std::string& fontName) {
    plat::gfx::TFont& f = c.font();
    f.setSize(plat::round32(f.size() * factor));
    if (!fontName.empty())
        f.setName(fontName);
}

} // namespace

// Storing an empty function brings realRunner back. A runShell call that has already copied the
// old runner still finishes with that one.
void Tos::setShellRunner(TshellRunner runner) {
    std::lock_guard lock(sd::runnerMutex);
    sd::runnerSlot() = std::move(runner);
}

bool Tos::ExecAndWait(const std::string& ExecuteFile, const std::string& ParamString) {
    int32_t exitCode = 0;
    return ExecAndWait(ExecuteFile, ParamString, exitCode);
}

// The return value tells whether the program was started, not how it ended. `exitCode` stays -1
// when the start fails, when the child can no longer be waited for, or when the application ends
// first.
bool Tos::ExecAndWait(const std::string& ExecuteFile, const std::string& ParamString,
                      int32_t& exitCode) {
    exitCode = -1;
    std::vector<std::string> argv{unquoteProgram(ExecuteFile)};
    for (std::string& a : sd::splitCommandLine(ParamString))
        argv.push_back(std::move(a));
    pid_t pid = 0;
    const int rc = sd::spawnProcess(argv, pid, -1);
    if (rc != 0) {
        log("cannot start " + argv.front() + ": " + std::strerror(rc));
        return false;
    }
    int status = 0;
    for (;;) {
        // Asked anew on each turn, since the application may go away while its messages are being
        // handled.
        if (!plat::ui::hasApplication()) {
            // Nothing to keep running: wait for the child itself.
            while (::waitpid(pid, &status, 0) < 0) {
                if (errno != EINTR)
                    return true;
            }
            exitCode = sd::exitCodeOf(status);
            return true;
        }
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            exitCode = sd::exitCodeOf(status);
            return true;
        }
        if (r < 0 && errno != EINTR)
            return true; // the child is no longer ours to wait for
        plat::ui::Application& app = plat::ui::application();
        // The application is closing: the child keeps running, and a background thread takes over
        // collecting it.
        if (app.terminated()) {
            sd::reapInBackground(pid);
            return true;
        }
        app.processMessages();
        // Handling messages can take a while, so the child is asked about once more; if it ended
        // meanwhile, the nap is skipped.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            exitCode = sd::exitCodeOf(status);
            return true;
        }
        // Short naps keep the loop responsive without spinning.
        ::usleep(5000);
    }
}

void Tos::Launch(const std::string& exeName, const std::string& commandLine, bool /*hidden*/) {
    const std::string name = unquoteProgram(exeName);
    if (name.empty())
        return;
    if (ExtractFileExt(name) == "desktop") {
        log("not started: " + name + ": it is a desktop entry");
        return;
    }
    // A name that findProgram resolves is run with the arguments. Any other is treated as a
    // document and goes through openDocument, in which case `commandLine` is not used.
    const std::string program = sd::findProgram(name);
    if (!program.empty()) {
        std::vector<std::string> argv{program};
        for (std::string& a : sd::splitCommandLine(commandLine))
            argv.push_back(std::move(a));
        if (!sd::runShell(argv))
            log("could not start " + program);
        return;
    }
    (void)sd::openDocument(name);
}

void Tos::ReStart(const std::string& commandLine) {
    std::vector<std::string> argv{plat::executablePath()};
    for (std::string& a : sd::splitCommandLine(commandLine))
        argv.push_back(std::move(a));
    if (!sd::runShell(argv)) {
        // Ending this run without a new one would leave the user with no program at all.
        log("restart failed: could not start " + argv.front());
        return;
    }
    // Reached only after the new copy was started, so the two can be alive at the same time for a
    // moment.
    if (plat::ui::hasApplication())
        plat::ui::application().terminate();
}

// True only when the library loads, exports DllRegisterServer and that function returns 0. Loading
// already runs the library's own initialisers inside this process.
bool Tos::RegisterOCX(const std::string& dllpath) {
    void* lib = ::dlopen(dllpath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = ::dlerror();
        log("cannot load " + dllpath + ": " + (why ? why : ""));
        return false;
    }
    bool ok = false;
    if (void* sym = ::dlsym(lib, "DllRegisterServer")) {
        // dlsym returns an object pointer, and C++ does not promise that it can be cast to a
        // function pointer. The bytes are copied instead, with the assertion making sure that both
        // have the same size.
        int32_t (*reg)() = nullptr;
        static_assert(sizeof reg == sizeof sym);
        std::memcpy(&reg, &sym, sizeof reg);
        ok = reg() == 0;
    }
    ::dlclose(lib);
    return ok;
}

// Only the three folders named here are answered; any other code gives an empty string.
std::string Tos::LocationOf(int32_t code) const {
    using r_fileBase::TspecialFolder;
    switch (code) {
    case static_cast<int32_t>(TspecialFolder::Personal):
        return r_fileBase::LocationOf(TspecialFolder::Personal);
    case static_cast<int32_t>(TspecialFolder::LocalAppData):
        return r_fileBase::LocationOf(TspecialFolder::LocalAppData);
    case static_cast<int32_t>(TspecialFolder::CommonAppData):
        return r_fileBase::LocationOf(TspecialFolder::CommonAppData);
    default:
        return {};
    }
}

// Understands two kinds of shortcut: symbolic links and desktop entries. lstat is needed because
// stat would follow the link and hide that it is one.
std::string Tos::GetShortcutTarget(const std::string& LinkFileName) const {
    struct stat st {};
    if (::lstat(LinkFileName.c_str(), &st) != 0)
        return {};
    if (S_ISLNK(st.st_mode)) {
        std::string target(4096, '\0');
        const ssize_t n = ::readlink(LinkFileName.c_str(), target.data(), target.size());
        // readlink adds no closing null and does not report truncation. A result that fills the
        // whole buffer may have been cut, so it is refused.
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size())
            return {};
        target.resize(static_cast<std::size_t>(n));
        // A relative target is meant relative to the folder of the link, not to the current
        // folder.
        return target.front() == '/' ? target : ExtractFilePath(LinkFileName) + target;
    }
    const std::optional<std::string> text = plat::readWholeFile(LinkFileName);
    if (!text)
        return {};
    // Entries of type Link name an address. For others the first word of Exec is the target, and
    // the arguments after it are dropped.
    if (sd::desktopValue(*text, "Type") == "Link")
        return sd::desktopValue(*text, "URL");
    const std::vector<std::string> args = sd::execArguments(sd::desktopValue(*text, "Exec"));
    return args.empty() ? std::string() : args.front();
}

bool Tos::MakeShortcut(const std::string& LinkFileName, const std::string& target,
                       const std::string& params) const {
    // Two layers are applied in order: execQuote on each argument, then desktopEscape on the whole
    // line below. A target a\b becomes "a\\b" and then "a\\\\b" in the file. GetShortcutTarget
    // undoes them in the opposite order, so a change to one side needs the same on the other.
    std::string exec = sd::execQuote(target);
    for (const std::string& a : sd::splitCommandLine(params))
        exec += " " + sd::execQuote(a);
    std::string name = ExtractFileName(LinkFileName);
    // The extension is left out of the shown name. A dot in first place is not taken for an
    // extension, so ".tool" stays whole.
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.resize(dot);
    const std::string text = "[Desktop Entry]\nType=Application\nName=" + sd::desktopEscape(name) +
                             "\nExec=" + sd::desktopEscape(exec) +
                             "\nPath=" + sd::desktopEscape(ExtractFilePath(target)) + "\n";
    std::string why;
    if (!plat::writeFileAtomic(LinkFileName, text, &why)) {
        log("cannot write shortcut " + LinkFileName + ": " + why);
        return false;
    }
    return true;
}

void Tos::SaveBitmap(const plat::gfx::Bitmap& bm, std::vector<uint8_t>& mem) {
    const std::string bytes = plat::gfx::encodeBmp(bm);
    mem.assign(bytes.begin(), bytes.end());
}

int32_t Tos::blobFormat(const void* pt, std::size_t size) const {
    std::string name;
    return blobFormat(pt, size, name);
}

// Tells the kind of a blob from its first bytes. Fewer than 6 bytes or a null pointer give 0; from
// there on the answer is not 0. `name` is cleared first and filled only from a "QVBLOB" record.
int32_t Tos::blobFormat(const void* pt, std::size_t size, std::string& name) const {
    name.clear();
    if (pt == nullptr || size < 6)
        return 0;
    const auto* p = static_cast<const uint8_t*>(pt);
    if (p[0] == 0xFF && p[1] == 0xD8)
        return 5;
    const std::string_view head(static_cast<const char*>(pt), 6);
    int32_t result = 0;
    if (head.substr(0, 2) == "BM") {
        result = 3;
    } else if (head.substr(0, 4) == "%PDF") {
        result = 33;
    } else if (head.substr(1, 3) == "PNG") {
        result = 140;
    } else if (head == "QVNOTE") {
        result = 156;
    } else if (head == "QVBLOB") {
        std::string stored;
        if (qvBlobName(p, size, stored)) {
            name = stored;
            result = getFileType(stored);
        }
    }
    // 5 also stands for everything not settled above: an unknown signature, a record whose count
    // runs past the blob, or a stored name for which getFileType gives 0.
    return result == 0 ? 5 : result;
}

bool Tos::BlobsEqual(const std::vector<uint8_t>& msOne, const std::vector<uint8_t>& msTwo) {
    return msOne == msTwo;
}

bool Tos::isEqual(const void* a, const void* b, std::size_t size) {
    // memcmp must not be given null pointers even for zero bytes, so the empty case is answered
    // first.
    return size == 0 || std::memcmp(a, b, size) == 0;
}

// Walks the whole tree of controls below `win`, choosing by class name what to rescale; `win`
// itself is not changed.
void Tos::RescaleControl(plat::ui::TWinControl& win) {
    using plat::ui::TWinControl;
    // The fonts are scaled by the ratio of new to old magnification: from 100 to 150 a size of 8
    // becomes 12. An old value of 0 would mean dividing by zero, so sizes are then kept.
    const double factor = oldmagnification != 0 ? fffontMagnification / oldmagnification : 1.0;
    for (int i = win.controlCount() - 1; i >= 0; --i) {
        plat::ui::TControl* c = win.controls(i);
        if (!c)
            continue;
        const std::string cls = c->ClassName();
        // Combo boxes' item heights, and string grids' row heights and column widths, join here
        // when those controls exist in the window layer; today no control has them.
        if (cls == "TEditPlus") {
            const int32_t ten = gp(10);
            if (ten != 0)
                c->setHeight(plat::round32(c->height() * 10.0 / ten));
        } else if (cls == "TQVbutton") {
            rescaleFont(*c, factor, ffontname);
            if (auto* w = dynamic_cast<TWinControl*>(c); w && plat::ui::hasApplication())
                plat::ui::application().postMessage(w->handle(), 32769);
        } else if (cls == "TLabel" || cls == "TListBox" || cls == "TRadioButton" ||
                   cls == "TStringGrid") {
            rescaleFont(*c, factor, ffontname);
        }
        if ((cls == "TRadioButton" || cls == "TCheckBox") && c->parent())
            c->setColor(c->parent()->color());
        if (auto* w = dynamic_cast<TWinControl*>(c))
            RescaleControl(*w);
    }
}

// Returns a sum of bits: 1 top, 2 left, 4 bottom, 8 right, and 512 when the point lies inside the
// box. For a box from (10, 20) to (110, 70) with snap 4, the point (12, 50) is in the left strip 6
// to 13 and inside, so the result is 514 and the cursor is crSizeWE. Points outside the widened
// box give 0.
int32_t Tos::hitbox(const TRect& box, int32_t x, int32_t y, int32_t snap, int32_t& cursor) {
    cursor = plat::ui::crDefault;
    TRect wide = box;
    wide.inflate(snap, snap);
    const TPoint p{x, y};
    if (!wide.contains(p))
        return 0;
    auto inStrip = [](int32_t v, int32_t edge, int32_t half) {
        return v >= edge - half && v < edge + half;
    };
    int32_t result = 0;
    if (inStrip(x, box.left, snap))
        result += 2;
    if (inStrip(x, box.right, snap))
        result += 8;
    if (inStrip(y, box.top, snap))
        result += 1;
    if (inStrip(y, box.bottom, snap))
        result += 4;
    if (box.contains(p))
        result += 512;
    // Only the edge bits choose the cursor, so a corner works the same from inside and outside.
    // Opposite edges together, as in a box narrower than the strips, match no case and get the
    // default cursor; the move cursor needs exactly 512, inside and away from every edge.
    switch (result & 15) {
    case 1:
    case 4:
        cursor = plat::ui::crSizeNS;
        break;
    case 2:
    case 8:
        cursor = plat::ui::crSizeWE;
        break;
    case 3:
    case 12:
        cursor = plat::ui::crSizeNWSE;
        break;
    case 6:
    case 9:
        cursor = plat::ui::crSizeNESW;
        break;
    default:
        cursor = result == 512 ? plat::ui::crSizeAll : plat::ui::crDefault;
    }
    return result;
}

int32_t Tos::hitbox(const TRect& box, int32_t x, int32_t y, int32_t snap) {
    int32_t cursor = 0;
    return hitbox(box, x, y, snap, cursor);
}

// Without an application the full screen size stands in for the work area. With `useAllMonitors`
// the result is the smallest rectangle around all the work areas, which can include places that no
// monitor shows.
TRect Tos::workarea() const {
    if (!plat::ui::hasApplication()) {
        const TscreenMetrics m = screenMetrics();
        return TRect{0, 0, m.pixwidth, m.pixheight};
    }
    const plat::ui::TScreen& scr = plat::ui::screen();
    if (scr.monitorCount() == 0)
        return {};
    TRect r = scr.monitors(0).workareaRect();
    if (useAllMonitors) {
        for (int i = 1; i < scr.monitorCount(); ++i) {
            const TRect& w = scr.monitors(i).workareaRect();
            r.left = std::min(r.left, w.left);
            r.top = std::min(r.top, w.top);
            r.right = std::max(r.right, w.right);
            r.bottom = std::max(r.bottom, w.bottom);
        }
    }
    return r;
}

void Tos::sound(int32_t choice) {
    if (nosounds)
        return;
    static constexpr std::array<std::string_view, 9> names{
        "sound_beep", "sound_snap",   "sound_delete",   "", "sound_tada", "sound_minibeep",
        "sound_tap",  "sound_backup", "sound_bigdelete"};
    // 3 is always the plain beep. This return also keeps the empty name in the table from being
    // used.
    if (choice == 3) {
        r_base::beep();
        return;
    }
    // Numbers outside 1 to 8 fall back to the first name. When the sound file is missing, the
    // plain beep is heard instead.
    const std::string_view name =
        choice >= 1 && choice <= 8 ? names[static_cast<std::size_t>(choice)] : names[0];
    const std::string file = resourcedir + std::string(name) + ".wav";
    if (FileExists(file))
        plat::soundDevice().playFile(file, false);
    else
        r_base::beep();
}

void Tos::gotoWeb(const std::string& base, const std::string& page) {
    // File addresses become a local path and face the tests of openDocument, while the rest must
    // be a web address. `page` is added after the decoding, so escapes in it are not decoded.
    if (sd::startsWithNoCase(base, "file:")) {
        const std::string path = sd::fileUrlToPath(base);
        if (path.empty()) {
            log("not opened: " + base + ": no local path");
            return;
        }
        (void)sd::openDocument(path + page);
        return;
    }
    const std::string url = base + page;
    if (!sd::isHttpAddress(url)) {
        log("not opened: " + url + ": only http and https addresses are opened");
        return;
    }
    (void)sd::runShell({"xdg-open", url});
}

void Tos::gotoWeb(const std::string& url) {
    gotoWeb(url, "");
}

void Tos::setTopic(const std::string& value) {
    // The topic is stored before the event fires, so a handler that reads it from the object it is
    // given sees the new value.
    ftopic = value;
    if (onHelpTopic.assigned())
        onHelpTopic(this);
}

bool Tos::windowsServices(TStringList& /*list*/) {
    return false;
}

// Used memory is the total less what is available, in whole units of 1048576 bytes, rounded down.
// Both figures are 0 when neither source can be read.
void Tos::MemoryStatus(int32_t& totalMb, int32_t& usedMb) const {
    constexpr uint64_t mb = 1048576;
    uint64_t total = 0;
    uint64_t available = 0;
    const std::optional<std::string> text = plat::readWholeFile("/proc/meminfo");
    const std::optional<uint64_t> t = text ? meminfoBytes(*text, "MemTotal") : std::nullopt;
    const std::optional<uint64_t> a = text ? meminfoBytes(*text, "MemAvailable") : std::nullopt;
    if (t && a) {
        total = *t;
        // Capped at the total, because the subtraction below is unsigned and would wrap to a huge
        // number otherwise.
        available = std::min(*a, *t);
    } else {
        struct sysinfo si {};
        if (::sysinfo(&si) == 0) {
            // sysinfo counts in units of mem_unit bytes; widening to 64 bits before multiplying
            // keeps large sizes from overflowing. Free memory leaves out caches that could be
            // given back, so this fallback tends to show more memory in use than MemAvailable
            // does.
            total = uint64_t{si.totalram} * si.mem_unit;
            available = std::min(total, uint64_t{si.freeram} * si.mem_unit);
        }
    }
    totalMb = static_cast<int32_t>(total / mb);
    usedMb = static_cast<int32_t>((total - available) / mb);
}

} // namespace qv
