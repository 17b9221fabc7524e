#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv::web {

// One HTTP exchange through libcurl: the single transfer core behind every request of the
// program (the downloaders, the download object, the HTTPS request of the web services).
//
// Only http and https addresses are fetched; redirects are followed to at most `maxRedirects`,
// and only to http or https; certificates are verified; the connection must come up within
// `connectTimeout` seconds and the whole exchange end within `totalTimeout`. A server that
// accepts the connection and then sends less than `lowSpeedLimit` bytes a second for
// `lowSpeedTime` seconds ends the exchange as a failure. A body longer than `maxBytes` ends the
// exchange as a failure, so no reply can fill memory or the disk.
//
// The exchange runs on the calling thread, which it holds until the end; while it waits it asks
// `onWait` (or, without one, the program's abort state: Escape) at least every tenth of a second
// whether to go on, so that a person can stop a request that a server leaves hanging.
struct Trequest {
    std::string url;
    std::string method = "GET"; // "GET", "POST" or "HEAD"
    std::string body;           // sent with POST
    std::vector<std::string> headers;
    std::string agent;
    long connectTimeout = 15;
    long totalTimeout = 600;
    long lowSpeedLimit = 10;
    long lowSpeedTime = 30;
    long maxRedirects = 5;
    int64_t maxBytes = int64_t{64} * 1024 * 1024;
    // A status of 400 or above fails the exchange before any body byte is delivered.
    bool failOnError = false;
    // Ask for a fresh copy from caches on the way.
    bool noCache = false;
    // Ask for the Last-Modified date.
    bool fileTime = false;
    // Called once, when the headers of the final reply are in and before the first body byte
    // (or at the end of a reply without a body): the Content-Length, -1 when the server sent
    // none. Returning false stops the exchange.
    std::function<bool(int64_t contentLength)> onStart;
    // Called with each piece of the body as it arrives; returning false stops the exchange.
    std::function<bool(const char* data, std::size_t size)> onData;
    // Called at least every tenth of a second while the exchange runs, whether or not anything
    // arrives; returning false stops it. Without one, an Escape pressed while the exchange runs
    // stops it (see escapePressed).
    std::function<bool()> onWait;
};

struct Treply {
    int code = 0;         // libcurl's result code, 0 on success
    long status = 0;      // the final HTTP status, 0 when none was read
    int64_t received = 0; // body bytes delivered to onData
    int64_t contentLength = -1;
    int64_t fileTime = -1; // Last-Modified in seconds since 1970 (UTC), -1 when none
    bool tooLarge = false; // stopped because the body passed maxBytes
    bool stopped = false;  // stopped by onStart, onData or onWait (or Escape)
    bool aborted = false;  // stopped by onWait or Escape while it waited
    bool connectFailed = false;
    bool begun = false; // the final reply's headers were in and its body began
    std::string error;  // what failed, empty on success
    [[nodiscard]] bool ok() const { return code == 0; }
    [[nodiscard]] bool started() const { return begun; }
};

// Runs the exchange on the calling thread and answers when it has ended.
[[nodiscard]] Treply perform(const Trequest& request);

// Watches for Escape during one exchange: true once Escape was pressed since the watch began.
// The program's abort flag (Tos::getabort) is the record: a press while the exchange runs sets
// it, so that the caller (a series of downloads) sees it too. A flag already set when the watch
// began, by an earlier Escape that nothing cleared, does not stop the exchange; a new press does.
class TescapeWatch {
public:
    TescapeWatch();
    [[nodiscard]] bool pressed();

private:
    bool stale_ = false;
    bool seen_ = false;
};

// The description of a libcurl result code, without trailing blanks, control characters and
// full stops; empty for an unknown code.
[[nodiscard]] std::string errorText(int code);

// True when the address names http or https (letter case ignored).
[[nodiscard]] bool httpScheme(const std::string& url);

// Percent-encodes every byte except the unreserved characters (letters, digits, "-", "_", ".",
// "~") and the bytes of `keep`.
[[nodiscard]] std::string percentEncode(const std::string& text, const std::string& keep = "");

// A new file beside a target that replaces the target only when it is complete.
class TpartFile {
public:
    explicit TpartFile(std::string target);
    ~TpartFile();
    TpartFile(const TpartFile&) = delete;
    TpartFile& operator=(const TpartFile&) = delete;

    // False (with `error` set) when the file could not be made.
    [[nodiscard]] bool open();
    [[nodiscard]] bool write(const char* data, std::size_t size);
    // Flushes and renames over the target; false (the target untouched) on failure.
    [[nodiscard]] bool commit();
    // Removes the file (also done by the destructor when not committed).
    void discard();
    [[nodiscard]] int64_t size() const { return written_; }

    std::string error;

private:
    std::string target_;
    std::string temp_;
    int fd_ = -1;
    int64_t written_ = 0;
    bool failed_ = false;
};

} // namespace qv::web
