// The program log: in-memory and appending logs, the per-run log file and its clean-up.
#include "foundation/r_log.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_fileBase.h"
#include "foundation/r_fileBase_p.h"
#include "platform/sys/Clock.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/Folders.h"
#include "platform/sys/System.h"
#include "platform/sys/TStringList.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qv {

namespace r_log {
Tlog* log = nullptr;
std::string logname = "log";
std::string loggingdir;
} // namespace r_log

namespace {

namespace fb = r_fileBase::detail;

// Days after which the per-run files of the user's log folder are deleted by init.
constexpr int purgeDays = 10;
// An in-memory log holding more lines than this is purged.
constexpr int maxLines = 1000;

// Makes the folder and its parents; failures show later, when the file cannot be written.
void makeFolders(const std::string& folder) {
    std::string path = fb::dropTrailingSlash(folder);
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/')
            ::mkdir(path.substr(0, i).c_str(), 0777);
    }
}

// The lines, each followed by a line feed.
std::string joined(const plat::TStringList& lines) {
    return lines.text("\n");
}

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Replaces the file by a complete new one (written beside it and renamed over it), so that a
// reader never meets half a log. No sync to disk: a log that saves after every line must stay
// cheap.
void replaceFile(const std::string& name, const std::string& bytes) {
    plat::AtomicFile file;
    if (!file.open(name))
        return;
    if (!writeAll(file.fd(), bytes))
        file.discard();
    else
        (void)file.commit(false);
}

int openForAppend(const std::string& name) {
    return ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

// Appends the bytes to the file, creating it when missing. A file that exists but cannot be
// opened is made writable for its owner and tried once more.
void appendToFile(const std::string& name, const std::string& bytes) {
    int fd = openForAppend(name);
    if (fd < 0 && r_fileBase::FileExists(name) && fb::clearReadOnly(name))
        fd = openForAppend(name);
    if (fd < 0)
        return;
    (void)writeAll(fd, bytes);
    ::close(fd);
}

// Now as a date-time value (days since 30 December 1899, local time).
double nowAsDateTime() {
    return fb::unixToDateTime(static_cast<int64_t>(std::time(nullptr)));
}

} // namespace

// ---- Tlog ----

Tlog::Tlog(std::string logdirValue) {
    limit = 30;
    userName = plat::userName();
    list = std::make_unique<plat::TStringList>();
    if (logdirValue.empty())
        logdirValue = plat::folders().logDir;
    logdir = fb::withSlash(std::move(logdirValue));
    logcnt = plat::tickCount();
    startTime = r_log::timestamp(std::time(nullptr));
    // The creation line carries no stamp.
    list->add(userName + " " + plat::folders().programFile + "  " + startTime);
}

Tlog::~Tlog() {
    if (list) {
        save();
        list.reset();
        return;
    }
    log("finishing log");
    makeFolders(logdir);
    // The last finished run stays readable as "log.txt" of the log's folder.
    if (const std::optional<std::string> bytes = plat::readWholeFile(fname))
        replaceFile(logdir + r_log::logname + ".txt", *bytes);
}

void Tlog::log(const std::string& s) {
    std::string line = std::to_string(plat::ticksSince(logcnt)) + " " + s;
    if (!list) {
        line += '\n';
        appendToFile(fname, line);
        return;
    }
    list->add(std::move(line));
    if (saveEachTime)
        save();
    if (list->count() > maxLines)
        purge();
}

void Tlog::setName(const std::string& value) {
    if (!list) {
        fname = value;
        return;
    }
    saveTo(value);
    fname = value;
    list.reset();
}

void Tlog::save() {
    if (!list)
        return;
    std::vector<std::string> targets;
    if (fname.empty())
        targets.push_back(logdir + r_log::logname + ".txt");
    if (!fuserDir.empty())
        targets.push_back(fuserDir + userName + " " + startTime + ".txt");
    const int32_t n = list->count();
    if (savedLines > 0 && savedLines <= n) {
        // A log saved after every line would otherwise write all its lines again each time.
        std::string added;
        for (int32_t i = savedLines; i < n; ++i)
            added += (*list)[i] + '\n';
        for (const std::string& t : targets)
            if (!added.empty())
                appendToFile(t, added);
    } else {
        for (const std::string& t : targets)
            saveTo(t);
    }
    savedLines = n;
}

void Tlog::saveTo(const std::string& filename) {
    if (!list || filename.empty())
        return;
    try {
        makeFolders(r_fileBase::ExtractFilePath(filename));
        replaceFile(filename, joined(*list));
    } catch (...) {
        // A log that cannot be written must not disturb the program.
    }
}

void Tlog::purge() {
    if (!list)
        return;
    auto kept = std::make_unique<plat::TStringList>();
    kept->add((*list)[0]);
    if (list->count() > 1)
        kept->add((*list)[1]);
    kept->add("purged");
    for (int i = 800; i < list->count(); ++i)
        kept->add((*list)[i]);
    list = std::move(kept);
    savedLines = 0;
}

void Tlog::takebreath() {
    if (!list)
        return;
    list->add("dummy");
    list->remove(list->count() - 1);
}

void Tlog::setUserDir(const std::string& value) {
    fuserDir = fb::withSlash(value);
    savedLines = 0;
    if (fuserDir.empty())
        return;
    plat::TStringList files;
    r_fileBase::FileList(fuserDir, "txt", files);
    const double now = nowAsDateTime();
    for (int i = 0; i < files.count(); ++i) {
        const double created = r_fileBase::FileDateTime(files[i]);
        if (created > 0 && now - created > limit)
            ::unlink(files[i].c_str());
    }
}

// ---- unit routines ----

namespace r_log {

std::string timestamp(std::time_t when) {
    struct tm t {};
    if (!::localtime_r(&when, &t))
        return "0000-00-00 00-00-00";
    char text[64];
    std::snprintf(text, sizeof text, "%d-%02d-%02d %02d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string userLogDir() {
    return plat::folders().logDir + plat::userName() + "/";
}

std::string currentFile() {
    if (!log)
        return {};
    return log->fname.empty() ? log->logdir + logname + ".txt" : log->fname;
}

void init() {
    const std::string dir = userLogDir();
    makeFolders(dir);
    // The per-run files of earlier runs go after ten days; a file that cannot be deleted stays.
    plat::TStringList files;
    r_fileBase::FileList(dir, "txt", files);
    const std::time_t cutoff = std::time(nullptr) - purgeDays * 86400;
    for (int i = 0; i < files.count(); ++i) {
        struct stat st {};
        if (::stat(files[i].c_str(), &st) == 0 && st.st_mtime < cutoff)
            ::unlink(files[i].c_str());
    }
    // The copy of the last finished run, "log.txt", stays beside the per-run files.
    std::unique_ptr<Tlog> earlier(log);
    log = new Tlog(dir);
    // The lines of a log made on first use (the start before this) go into the run's file
    // after its creation line, so that they stay with the run.
    if (earlier && earlier->list) {
        for (int i = 0; i < earlier->list->count(); ++i)
            log->list->add((*earlier->list)[i]);
    }
    earlier.reset();
    log->setName(dir + log->userName + " " + log->startTime + ".txt");
}

void finalization() {
    Tlog* dying = log;
    log = nullptr;
    delete dying;
    logname = "log";
    loggingdir.clear();
}

} // namespace r_log

} // namespace qv
