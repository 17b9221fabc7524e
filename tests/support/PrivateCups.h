#pragma once

// A print server of the test's own: cupsd started as the current user (or, for a test run as
// root, as an unprivileged user it names) with its configuration, spool, logs and listening
// socket in a folder of the test, and queues whose "capture" backend copies each job into a
// folder, so that print tests never reach a system daemon or a printer.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace qv::test {

// A PPD of a colour printer that takes PDF as it is, with A4 and A3 papers (A4 the default, or
// A3 when `a3Default`), one resolution, and printable areas `marginPt` points in from the left
// and right and `marginTopPt` from the top and bottom.
[[nodiscard]] std::string capturePpd(int dpi, bool a3Default, double marginPt, double marginTopPt);

class PrivateCups {
public:
    // Starts the daemon in `dir` (ending in "/") and points CUPS_SERVER at its socket. When the
    // test runs as root and names a `user`, the daemon and its backends run as that user, `dir`
    // then letting others pass through it to the daemon's folder.
    explicit PrivateCups(const std::string& dir, const std::string& user = {});
    // Stops the daemon it started (by its process id) and restores CUPS_SERVER.
    ~PrivateCups();
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    // True when the daemon answers; why not in error().
    [[nodiscard]] bool running() const { return pid_ > 0 && error_.empty(); }
    [[nodiscard]] const std::string& error() const { return error_; }
    [[nodiscard]] const std::string& socket() const { return socket_; }
    // The daemon's process id.
    [[nodiscard]] pid_t pid() const { return pid_; }

    // Adds an enabled queue from a PPD's text (lpadmin); the default queue when `isDefault`.
    [[nodiscard]] bool addQueue(const std::string& name, const std::string& ppd, bool isDefault);
    // Adds an enabled queue of the cups-pdf driver (its own PPD, CUPS' filters and Ghostscript),
    // whose PDF files land in captureDir(name) named "<title>-job_<id>.pdf". The driver reads
    // its configuration from the system's CUPS folder only: the queue's is written there under
    // a name of this process's own and removed with the server. The driver's backend runs only
    // as root: false, with error() saying so, when the daemon does not.
    [[nodiscard]] bool addPdfQueue(const std::string& name);
    // Adds an enabled queue whose backend takes each job and then fails it, as a printer that
    // jams would; `errorPolicy` is the queue's printer-error-policy ("abort-job",
    // "stop-printer").
    [[nodiscard]] bool addFailingQueue(const std::string& name, const std::string& ppd,
                                       const std::string& errorPolicy);
    // Stops the queue from taking jobs (cupsreject).
    [[nodiscard]] bool reject(const std::string& name);
    // The folder that the queue's jobs are copied into.
    [[nodiscard]] std::string captureDir(const std::string& name) const;
    // Waits until the queue has captured `n` jobs; the captured files in job order (for a
    // cups-pdf queue, the files it has written). The wait lasts while the server (with its
    // filters and backends) or a program `producer` that is still making jobs works, and ends
    // once they have all been idle for a minute.
    [[nodiscard]] std::vector<std::string> waitJobs(const std::string& name, std::size_t n,
                                                    pid_t producer = -1) const;
    // The jobs captured so far, in job order.
    [[nodiscard]] std::vector<std::string> jobs(const std::string& name) const;
    // The options the backend was given with a captured job ("media=iso_a3_297x420mm ...").
    [[nodiscard]] std::string jobOptions(const std::string& jobFile) const;
    // Waits until the server has no job left to process, or has been idle for a minute with some.
    void waitIdle() const;

private:
    // Asks `done` until it answers true while the server or `producer` works; false once they
    // have been idle for a minute.
    [[nodiscard]] bool awaitServer(const std::function<bool()>& done, pid_t producer = -1) const;
    [[nodiscard]] bool lpadmin(const std::string& name, const std::string& ppd,
                               const std::string& device, const std::vector<std::string>& options,
                               bool isDefault);
    std::string dir_;
    std::string socket_;
    std::string error_;
    std::string previous_;
    bool hadPrevious_ = false;
    pid_t pid_ = -1;
    // The cups-pdf configurations written for this server's queues.
    std::vector<std::string> pdfConfs_;
};

} // namespace qv::test
