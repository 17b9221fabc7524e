#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

namespace qv {

namespace plat {
class TStringList;
}

// A running text log. Every line is led by the milliseconds since the log was created. A log is
// first kept in memory (its lines in a list, saved to "log.txt" of its folder) and switches for
// good to appending once it is given a file name (setName): from then on each line goes to the end
// of that file at once, so that every line is on disk even if the program ends abruptly.
//
// Log files are UTF-8 text with a line feed after every line.
class Tlog {
public:
    // `logdir`: the folder of "log.txt"; empty means the log folder ($XDG_STATE_HOME/quorvane/
    // log/).
    explicit Tlog(std::string logdir);
    // An in-memory log is saved; an appending log writes "finishing log" and copies its file over
    // "log.txt" of its folder. Nothing is reported when that fails.
    ~Tlog();
    Tlog(const Tlog&) = delete;
    Tlog& operator=(const Tlog&) = delete;

    uint32_t logcnt = 0;   // tick count at creation; line stamps count from it
    double limit = 30;     // days the user folder's copies are kept
    std::string userName;  // the login name at creation
    std::string startTime; // creation time as "2023-07-07 09-05-30"
    std::string fname;     // the file of an appending log; empty while in memory
    std::string fuserDir;  // folder of a per-user copy of an in-memory log (empty: no copy)
    std::unique_ptr<plat::TStringList> list; // the lines while in memory; null once appending
    std::string logdir;                      // the log's folder, ending in "/"
    bool saveEachTime = false;               // an in-memory log saves after every line
    // Lines of the list that the saved files already hold, in order: a save appends the lines
    // after them. 0 when the files must be written whole (at first, after a purge, a new user
    // folder).
    int32_t savedLines = 0;

    // Adds one line: the milliseconds since creation, a blank and the text.
    void log(const std::string& s);
    // Switches to appending to `value`: the lines so far are written to it and the list goes.
    void setName(const std::string& value);
    // An in-memory log: the list to logdir + logname + ".txt" and, when fuserDir is set, to
    // fuserDir + userName + " " + startTime + ".txt": written whole the first time, then only
    // the lines added since are appended. Failures are swallowed.
    void save();
    // The list to `filename`; failures are swallowed; nothing when the log appends.
    void saveTo(const std::string& filename);
    // Keeps the first two lines, a line "purged" and the lines from index 800 on.
    void purge();
    // Adds the line "dummy" and takes it away again, so that the list's listeners get a turn;
    // nothing when the log appends.
    void takebreath();
    // Sets the per-user folder and deletes its ".txt" files created more than `limit` days ago.
    void setUserDir(const std::string& value);
};

namespace r_log {

// The program log; null until init (or the services object's folder set-up) creates it.
extern Tlog* log;
// Base name of the log file in a log's folder ("log" gives "log.txt").
extern std::string logname;
// A folder that r_base::log prefers for the log it makes on first use; empty at start.
extern std::string loggingdir;

// Sets up the program log: deletes the user's per-run files older than 10 days from the user's
// log folder, creates the log on that folder (where "log.txt" keeps the last finished run) and
// makes it append to a new per-run file named from the user name and the start time. The lines
// of a log that r_base::log made on first use follow the creation line in that file.
void init();
// The end of the unit: frees the program log when it is still there and resets the globals
// (logname, loggingdir).
void finalization();

// Local time as "2023-07-07 09-05-30" (the form of log stamps and per-run file names).
[[nodiscard]] std::string timestamp(std::time_t when);
// The per-user folder of the per-run log files: the log folder + the user name + "/".
[[nodiscard]] std::string userLogDir();
// The file the program log writes now: its per-run file once it appends, else the "log.txt" it
// saves to; empty while there is no program log.
[[nodiscard]] std::string currentFile();

} // namespace r_log

} // namespace qv
