/*
 * Runs a cupsd of the test's own, with its configuration, spool, logs and socket under one folder,
 * and turns printed jobs into files the test can read. The constructor lays out the folder, starts
 * the daemon and points CUPS_SERVER at its socket, which is how lpadmin, lpstat and the other
 * clients find it. The queue methods register a PPD and a device through lpadmin; the daemon then
 * runs the backend, which leaves its files in the queue's capture folder for jobs() and
 * waitJobs(). Failures of setup are put into error_. CUPS_SERVER belongs to the whole process, so
 * servers that overlap must be destroyed in reverse order.
 */
#include "support/PrivateCups.h"

#include "support/Programs.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

// POSIX leaves this declaration to the program. The daemon is spawned with it before CUPS_SERVER
// is changed.
extern char** environ;

namespace qv::test {

namespace fs = std::filesystem;

namespace {

// Replaces the file and closes it before returning, so a program started next reads the whole
// text. It reports no failure; a caller that needs to know has to look for the file.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Tries a real connection, since a socket file can exist with no process listening behind it.
bool answers(const std::string& socketPath) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // The structure was zeroed, so copying one byte less than its size keeps the end mark. The
    // socket's path has to fit in sun_path, 108 bytes on Linux with that mark, which limits how
    // deep the test's folder may lie.
    std::strncpy(a.sun_path, socketPath.c_str(), sizeof a.sun_path - 1);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// The job id in a captured file's name: "job-<id>.pdf" of the capture backend, "...job_<id>.pdf"
// of the cups-pdf driver; -1 for another file.
long jobNumber(const std::string& file) {
    const std::string name = fs::path(file).filename().string();
    // "job-12.pdf" gives 12, as strtol stops at the dot. The backend's unfinished ".job-12" and
    // its "opts-12.txt" match neither form and give -1.
    if (name.rfind("job-", 0) == 0)
        return std::strtol(name.c_str() + 4, nullptr, 10);
    // The last "job_" counts, so a title that contains one too does no harm: "my_job_3-job_15.pdf"
    // gives 15.
    const std::size_t at = name.rfind("job_");
    if (at == std::string::npos || !name.ends_with(".pdf") || name.front() == '.')
        return -1;
    return std::strtol(name.c_str() + at + 4, nullptr, 10);
}

// The capture backend: given no arguments it describes itself; otherwise it copies the job (the
// file named by its sixth argument, else its standard input) into the folder of its device URI,
// under a temporary name first so that a waiting test never reads half a job.
const char* const kBackend = R"(#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct capture "Unknown" "Capture"'; exit 0; fi
dir=${DEVICE_URI#capture:}
if [ $# -ge 6 ]; then cat "$6" > "$dir/.job-$1"; else cat > "$dir/.job-$1"; fi || exit 1
printf '%s\n' "$5" > "$dir/opts-$1.txt" || exit 1
mv "$dir/.job-$1" "$dir/job-$1.pdf"
)";

// The failing backend: it reads the job, says why it fails as a printer's backend does, and
// exits with the code of a failed job.
const char* const kFailingBackend = R"(#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct failing "Unknown" "Failing"'; exit 0; fi
if [ $# -lt 6 ]; then cat > /dev/null; fi
echo 'ERROR: The test printer has jammed' >&2
exit 1
)";

} // namespace

// Describes a printer with two papers and one resolution. Its cupsFilter2 line takes PDF and names
// no filter program ("-"), so the backend is given PDF.
std::string capturePpd(int dpi, bool a3Default, double marginPt, double marginTopPt) {
    auto num = [](double v) {
        char b[32];
        std::snprintf(b, sizeof b, "%.2f", v);
        return std::string(b);
    };
    // The printable area as left, bottom, right and top in points. marginTopPt is used at the
    // bottom as well: margins of 10 and 20 on A4 give "10.00 20.00 585.28 821.89".
    auto area = [&](double w, double h) {
        return "\"" + num(marginPt) + " " + num(marginTopPt) + " " + num(w - marginPt) + " " +
               num(h - marginTopPt) + "\"";
    };
    // One name serves the page size, page region, imageable area and paper dimension, so the four
    // defaults agree.
    const std::string def = a3Default ? "A3" : "A4";
    const std::string res = std::to_string(dpi) + "dpi";
    return "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
           "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n"
           "*PCFileName: \"CAPTURE.PPD\"\n*Manufacturer: \"Test\"\n*Product: \"(Capture)\"\n"
           "*ModelName: \"Capture\"\n*ShortNickName: \"Capture\"\n*NickName: \"Capture\"\n"
           "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: True\n"
           "*DefaultColorSpace: RGB\n*FileSystem: False\n*Throughput: \"1\"\n"
           "*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n*cupsVersion: 2.4\n"
           "*cupsFilter2: \"application/pdf application/pdf 0 -\"\n"
           "*OpenUI *PageSize/Media Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n"
           "*DefaultPageSize: " +
           def +
           "\n*PageSize A4/A4: \"<</PageSize[595.28 841.89]>>setpagedevice\"\n"
           "*PageSize A3/A3: \"<</PageSize[841.89 1190.55]>>setpagedevice\"\n"
           "*CloseUI: *PageSize\n*OpenUI *PageRegion: PickOne\n"
           "*OrderDependency: 10 AnySetup *PageRegion\n*DefaultPageRegion: " +
           def +
           "\n*PageRegion A4/A4: \"<</PageSize[595.28 841.89]>>setpagedevice\"\n"
           "*PageRegion A3/A3: \"<</PageSize[841.89 1190.55]>>setpagedevice\"\n"
           "*CloseUI: *PageRegion\n*DefaultImageableArea: " +
           def + "\n*ImageableArea A4/A4: " + area(595.28, 841.89) +
           "\n*ImageableArea A3/A3: " + area(841.89, 1190.55) + "\n*DefaultPaperDimension: " + def +
           "\n*PaperDimension A4/A4: \"595.28 841.89\"\n"
           "*PaperDimension A3/A3: \"841.89 1190.55\"\n"
           "*OpenUI *Resolution/Resolution: PickOne\n*OrderDependency: 10 AnySetup *Resolution\n"
           "*DefaultResolution: " +
           res + "\n*Resolution " + res + "/" + res + ": \"<</HWResolution[" + std::to_string(dpi) +
           " " + std::to_string(dpi) + "]>>setpagedevice\"\n" + "*CloseUI: *Resolution\n";
}

// `dir` must end in "/", because the paths are joined as plain text. A step that fails sets error_
// and returns, leaving the later steps undone.
PrivateCups::PrivateCups(const std::string& dir, const std::string& user) : dir_(dir + "cups/") {
    // Saved before anything can fail, since the destructor restores it even after an early return.
    // The flag tells a variable set to nothing from one that was not set.
    if (const char* p = std::getenv("CUPS_SERVER")) {
        previous_ = p;
        hadPrevious_ = true;
    }
    for (const char* sub : {"conf", "spool/tmp", "cache", "state", "log", "bin/backend", "cap"})
        fs::create_directories(dir_ + sub);
    // The server's own programs, reached through a folder of links beside our backend.
    for (const char* sub : {"daemon", "notifier", "filter", "monitor", "cgi-bin"})
        if (fs::exists(std::string("/usr/lib/cups/") + sub))
            fs::create_directory_symlink(std::string("/usr/lib/cups/") + sub, dir_ + "bin/" + sub);
    // Only the owner may run them: cupsd then runs them as the owner rather than as its own
    // user.
    for (const auto& [name, text] :
         {std::pair{"capture", kBackend}, std::pair{"failing", kFailingBackend}}) {
        writeText(dir_ + "bin/backend/" + name, text);
        ::chmod((dir_ + "bin/backend/" + name).c_str(), 0700);
    }

    // Who the daemon runs as: the current user, or the named one when the test runs as root.
    uid_t uid = ::getuid();
    gid_t gid = ::getgid();
    // `user` counts only when the test runs as root. With an empty name the daemon stays root.
    if (uid == 0 && !user.empty()) {
        const passwd* pw = ::getpwnam(user.c_str());
        if (!pw) {
            error_ = "no user " + user;
            return;
        }
        // Copied out at once, as a later lookup may reuse the record getpwnam returned.
        uid = pw->pw_uid;
        gid = pw->pw_gid;
    }

    // The daemon listens on this socket and on no network port, so it does not compete with a
    // system cupsd for one.
    socket_ = dir_ + "cups.sock";
    // With "deny,allow" and no Deny line a request is let in by default, and no login is asked
    // for, so lpadmin needs no password here.
    writeText(dir_ + "conf/cupsd.conf", "Listen " + socket_ +
                                            "\nLogLevel info\nBrowsing Off\nWebInterface No\n"
                                            "<Policy default>\n<Limit All>\nOrder deny,allow\n"
                                            "</Limit>\n</Policy>\n<Location />\n"
                                            "Order deny,allow\n</Location>\n");
    // Spool, cache, state and logs are all placed under dir_, apart from those of the system's own
    // daemon.
    std::string files = "ServerRoot " + dir_ + "conf\nServerBin " + dir_ + "bin\nRequestRoot " +
                        dir_ + "spool\nTempDir " + dir_ + "spool/tmp\nCacheDir " + dir_ +
                        "cache\nStateDir " + dir_ + "state\nAccessLog " + dir_ +
                        "log/access_log\nErrorLog " + dir_ + "log/error_log\nPageLog " + dir_ +
                        "log/page_log\nFileDevice No\nSandboxing Relaxed\n";
    if (uid != 0) {
        // Run everything as the daemon's own user, as an unprivileged daemon must.
        if (const passwd* pw = ::getpwuid(uid))
            files += std::string("User ") + pw->pw_name + "\n";
        // SystemGroup names the group whose members CUPS accepts as administrators.
        if (const group* gr = ::getgrgid(gid))
            files += std::string("Group ") + gr->gr_name + "\nSystemGroup " + gr->gr_name + "\n";
    }
    writeText(dir_ + "conf/cups-files.conf", files);
    // True only when root starts the daemon for another user. It has to follow the writing of the
    // files above, or those made later would still belong to root.
    if (uid != ::getuid()) {
        // The daemon's user owns its folder and may pass through the test's folder to it.
        std::error_code ec;
        // lchown changes a link itself. chown would follow the links in bin/ and give the system's
        // own CUPS folders to the test user. The iterator does not descend into linked folders
        // either.
        for (const auto& e : fs::recursive_directory_iterator(dir_, ec))
            if (::lchown(e.path().c_str(), uid, gid) != 0)
                ec = std::error_code(errno, std::generic_category());
        // The iterator visits what is inside dir_ but not dir_ itself.
        if (!ec && ::lchown(dir_.c_str(), uid, gid) != 0)
            ec = std::error_code(errno, std::generic_category());
        // Execute permission without read lets the user pass through the folder but not list it.
        // The folders above it must already let that user through.
        if (!ec)
            fs::permissions(dir, fs::perms::group_exec | fs::perms::others_exec,
                            fs::perm_options::add, ec);
        if (ec) {
            error_ = "the daemon's folder cannot be given to " + user;
            return;
        }
    }

    const std::string conf = dir_ + "conf/cupsd.conf";
    const std::string filesConf = dir_ + "conf/cups-files.conf";
    // "-f" keeps cupsd in the foreground, so pid_ remains the daemon's own process for the later
    // signal and waits.
    std::vector<std::string> args = {"/usr/sbin/cupsd", "-f", "-c", conf, "-s", filesConf};
    // setpriv changes the user and group and then replaces itself with cupsd, so the process id
    // stays the same.
    if (uid != ::getuid())
        args.insert(args.begin(), {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid),
                                   "--regid=" + std::to_string(gid), "--clear-groups"});
    // These pointers refer to the strings in args, so args must not change from here until the
    // spawn.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    const std::string out = dir_ + "log/cupsd.out";
    // Standard output goes to the log file and standard error follows it, so what cupsd says
    // before its own log is open can be shown in error_.
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    const int rc = posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // posix_spawn returns the error number itself and does not report through errno.
    if (rc != 0) {
        // After a failed spawn the id has no defined value; -1 keeps the destructor from
        // signalling some other process.
        pid_ = -1;
        error_ = "cupsd cannot start: " + std::string(std::strerror(rc));
        return;
    }
    ::setenv("CUPS_SERVER", socket_.c_str(), 1);
    // The wait ends when the socket takes a connection or when the daemon has exited, so an early
    // exit shows up quickly. The second answers() tells the two apart.
    int status = 0;
    if (!awaitServer(
            [&] { return answers(socket_) || ::waitpid(pid_, &status, WNOHANG) == pid_; }) ||
        !answers(socket_))
        error_ = "cupsd does not answer: " + slurp(out) + slurp(dir_ + "log/error_log");
}

PrivateCups::~PrivateCups() {
    // Waiting for the exit means the daemon has finished with its folder before the test goes on
    // to remove it.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    // These files lie in /etc/cups, outside the test's folder, so removing that folder would leave
    // them behind.
    for (const std::string& conf : pdfConfs_)
        std::remove(conf.c_str());
    if (hadPrevious_)
        ::setenv("CUPS_SERVER", previous_.c_str(), 1);
    else
        ::unsetenv("CUPS_SERVER");
}

// The closing "/" matters: callers append to this path, and the same text goes into the device
// URI.
std::string PrivateCups::captureDir(const std::string& name) const {
    return dir_ + "cap/" + name + "/";
}

// Adds a queue whose jobs are captured as files. The folder is made first, because the backend
// writes into it and does not create it.
bool PrivateCups::addQueue(const std::string& name, const std::string& ppd, bool isDefault) {
    fs::create_directories(captureDir(name));
    // The capture folder belongs to whoever the daemon runs as.
    struct stat owner {};
    // The owner of dir_ shows who the daemon runs as, since the constructor gave it that folder.
    // For an ordinary user this chown sets the owner the folder already has.
    if (::stat(dir_.c_str(), &owner) != 0 ||
        ::chown(captureDir(name).c_str(), owner.st_uid, owner.st_gid) != 0) {
        error_ = "the capture folder of " + name + " cannot be made";
        return false;
    }
    // For the queue "q" under /tmp/t/cups/ the device is "capture:/tmp/t/cups/cap/q/"; the script
    // strips the scheme and writes to the rest.
    return lpadmin(name, ppd, "capture:" + captureDir(name), {}, isDefault);
}

// Adds a queue on the installed cups-pdf driver. Its output goes to captureDir(name) as with the
// capture backend, so jobs() and waitJobs() serve both.
bool PrivateCups::addPdfQueue(const std::string& name) {
    const std::string backend = "/usr/lib/cups/backend/cups-pdf";
    const std::string ppd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
    struct stat owner {};
    if (::stat(dir_.c_str(), &owner) != 0 || owner.st_uid != 0) {
        error_ = "the cups-pdf driver runs only under a daemon run as root";
        return false;
    }
    if (!fs::exists(backend) || !fs::exists(ppd)) {
        error_ = "the cups-pdf driver is not installed (printer-driver-cups-pdf)";
        return false;
    }
    // The outcome is not examined, so a second such queue, which finds the link already there,
    // goes on.
    std::error_code ec;
    fs::create_symlink(backend, dir_ + "bin/backend/cups-pdf", ec);
    // The filters before the driver run as the daemon's unprivileged user ("lp"), through the
    // test's folder to their links and the spooled job.
    fs::permissions(fs::path(dir_).parent_path().parent_path(),
                    fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add, ec);
    const std::string out = captureDir(name);
    const std::string own = dir_ + "cups-pdf/" + name + "/";
    for (const std::string& d : {out, own + "spool", own + "anonymous"})
        fs::create_directories(d);
    // The driver reads the configuration of the instance its device URI names from the system's
    // CUPS folder, wherever the daemon's own is: a configuration of this server's own, removed
    // with it, sends its files, spool and log into the test's folder.
    const std::string instance = "quorvane-test-" + std::to_string(::getpid()) + "-" + name;
    const std::string conf = "/etc/cups/cups-pdf-" + instance + ".conf";
    std::string groupName = "root";
    if (const ::group* gr = ::getgrgid(owner.st_gid))
        groupName = gr->gr_name;
    writeText(conf, "Out " + out + "\nAnonDirName " + own + "anonymous\nSpool " + own +
                        "spool\nLog " + dir_ + "log\nGrp " + groupName +
                        "\nLabel 2\nTitlePref 1\n");
    // Writing to /etc/cups can be refused and writeText does not say so, hence this look at the
    // result.
    if (!fs::exists(conf)) {
        error_ = "the cups-pdf configuration " + conf + " cannot be written";
        return false;
    }
    // Noted before lpadmin runs, so the file is removed even if adding the queue fails.
    pdfConfs_.push_back(conf);
    return lpadmin(name, slurp(ppd), "cups-pdf:/" + instance, {}, false);
}

// The scheme "failing" selects the script of that name in bin/backend. errorPolicy is a CUPS value
// such as "abort-job" or "stop-printer" and decides what happens to the job and the queue after
// the failure.
bool PrivateCups::addFailingQueue(const std::string& name, const std::string& ppd,
                                  const std::string& errorPolicy) {
    return lpadmin(name, ppd, "failing:/", {"-o", "printer-error-policy=" + errorPolicy}, false);
}

bool PrivateCups::lpadmin(const std::string& name, const std::string& ppd,
                          const std::string& device, const std::vector<std::string>& options,
                          bool isDefault) {
    // The file is named after the queue, so each queue keeps its own PPD.
    const std::string ppdFile = dir_ + name + ".ppd";
    writeText(ppdFile, ppd);
    const std::string log = dir_ + "log/lpadmin.log";
    // "-E" has to come after "-p name": there it enables the queue and lets it accept jobs, while
    // before it the same option asks for encryption.
    std::vector<std::string> args = {"lpadmin", "-p", name, "-E", "-v", device, "-P", ppdFile};
    args.insert(args.end(), options.begin(), options.end());
    if (runProgram(args, log) != 0) {
        error_ = "lpadmin: " + slurp(log);
        return false;
    }
    // Making a queue the default is a call of its own, made once the queue exists. If it fails,
    // the queue stays but the result is false.
    if (isDefault && runProgram({"lpadmin", "-d", name}, log) != 0) {
        error_ = "lpadmin -d: " + slurp(log);
        return false;
    }
    return true;
}

// The queue refuses new jobs from then on. A failure is seen in the result alone; error_ is left
// as it was.
bool PrivateCups::reject(const std::string& name) {
    return runProgram({"cupsreject", name}, dir_ + "log/lpadmin.log") == 0;
}

std::vector<std::string> PrivateCups::jobs(const std::string& name) const {
    std::vector<std::string> files;
    std::error_code ec;
    // A folder that does not exist sets ec and gives no entries, so a queue without one has an
    // empty list.
    for (const auto& e : fs::directory_iterator(captureDir(name), ec)) {
        const std::string f = e.path().filename().string();
        if (jobNumber(f) >= 0)
            files.push_back(e.path().string());
    }
    // Sorted by number, as by name "job-10.pdf" would come before "job-9.pdf".
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        return jobNumber(a) < jobNumber(b);
    });
    return files;
}

// For ".../job-12.pdf" this reads ".../opts-12.txt". The capture script writes the options before
// it renames the job into place, so they are complete once jobs() lists the file.
std::string PrivateCups::jobOptions(const std::string& jobFile) const {
    const fs::path job(jobFile);
    return slurp(
        (job.parent_path() / ("opts-" + std::to_string(jobNumber(jobFile)) + ".txt")).string());
}

// Waits for `done` with the daemon, and the producer if one is given, named as the processes at
// work. A producer of 0 or less means there is none.
bool PrivateCups::awaitServer(const std::function<bool()>& done, pid_t producer) const {
    std::vector<int> workers{pid_};
    if (producer > 0)
        workers.push_back(producer);
    return awaitWhileWorking(done, workers, std::chrono::minutes(1));
}

// The wait's result is dropped and the folder read again, so fewer than n files can come back; the
// caller has to check the count.
std::vector<std::string> PrivateCups::waitJobs(const std::string& name, std::size_t n,
                                               pid_t producer) const {
    (void)awaitServer([&] { return jobs(name).size() >= n; }, producer);
    return jobs(name);
}

void PrivateCups::waitIdle() const {
    const std::string out = dir_ + "log/lpstat.out";
    (void)awaitServer([&] {
        // "lpstat -o" lists the jobs not yet finished, so empty output means idle. Errors go to a
        // file of their own, where a message cannot pass for a job, and a failed call does not
        // count as idle.
        return runProgramSplit({"lpstat", "-o"}, out, out + ".err") == 0 && slurp(out).empty();
    });
}

} // namespace qv::test
