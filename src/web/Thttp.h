#pragma once

#include "platform/base/Delegate.h"
#include "platform/base/TObject.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv {

// A server of the connection interface: its host (optionally with ":port"), the folder of its
// scripts, and the user name and password of the connection.
struct ThttpAddress {
    std::string site;
    std::string directory;
    std::string userid;
    std::string password;
};

// The program-wide default address record. The product has no server of its own here, so the
// site is empty; callers give their own address record or call `open` with a host.
extern const ThttpAddress QVcgi;

// The download object: stores the body of an address in a file and reports progress through
// `onWait`, called before every read of a body (the reads are the pieces the network delivers,
// and a last empty read ends the body). With `onWait` set, `totalsize` is the Content-Length
// (-1 when the server sent none) and `percent` the share received before each read.
//
// A body is written to a temporary file beside the target that replaces it only when the whole
// body arrived: a transfer error, a body shorter than its Content-Length or one longer than
// `maxBytes` leaves the old file as it was and answers false. The HTTP status is not examined:
// an error page is stored like any other body.
//
// The connection interface talks to one server named by an address record: `openEx` chooses
// it, `addHeader` adds a header line to the next request, `sendrequest` (POST) and
// `sendrequest2` (GET) send a request whose reply `saveimage` (file name) then stores.
class Thttp : public plat::TObject {
public:
    QV_CLASS_NAMES(Thttp, "r_Http")

    Thttp();

    std::string site;
    int64_t totalsize = 0;
    bool slow = false;
    plat::TNotifyEvent onWait;
    ThttpAddress ad;
    // The longest body taken; each caller sets the limit its replies need.
    int64_t maxBytes = int64_t{64} * 1024 * 1024;
    long connectTimeout = 15;
    long totalTimeout = 600;
    // Seconds of next to no data after which a request is given up (see web::Trequest).
    long lowSpeedTime = 30;
    // What the last failure was (empty after a success).
    std::string lastError;
    // Set while a body arrives (by an onWait handler) to stop the transfer at its next read: the
    // download then fails with "stopped" and leaves no file. Cleared as each download starts.
    bool abort = false;
    // The last exchange was stopped by the person (Escape) while it waited.
    bool stoppedByUser = false;

    [[nodiscard]] int32_t percent() const { return fpercent; }

    // Downloads the address into the file; true when the whole body was stored and is not
    // empty (an empty body leaves an empty file and answers false).
    bool saveimage(const std::string& url, const std::string& filename);
    // Stores the reply of the last `sendrequest` or `sendrequest2`; true when it is not empty.
    bool saveimage(const std::string& filename);
    // Connects with the record, then downloads the address into the file.
    bool saveimage(const ThttpAddress& address, const std::string& url,
                   const std::string& filename);

    // The Content-Length of the last reply; -1 when it had none.
    [[nodiscard]] int64_t GetContentLength() const { return lastLength; }

    bool open(const std::string& server);
    bool openEx(const ThttpAddress& address);
    void addHeader(const std::string& key, const std::string& value);
    bool sendrequest(const std::string& path, const std::string& body);
    bool sendrequest2(const std::string& path, const std::string& body);
    // 1 for status 200, 0 for any other, -1 when no status was read.
    [[nodiscard]] int32_t requestStatus() const;
    // The HTTP status of the last reply, -1 when none was read.
    [[nodiscard]] long statusCode() const { return lastStatus; }

private:
    bool send(const std::string& verb, const std::string& path, const std::string& body);
    // Runs the events of one read that begins with `received` bytes already in.
    void beforeRead(int64_t received);
    bool storeBody(const std::string& url, const std::string& filename);

    int32_t fpercent = 0;
    bool connected = false;
    std::vector<std::string> headers;
    std::string replyBody;
    bool replyPending = false;
    long lastStatus = -1;
    int64_t lastLength = -1;
};

namespace r_Http {

// A failed HTTPS request of `getRequest`; the message names the step and the reason.
class EHttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The longest reply getRequest takes.
inline constexpr int64_t kRequestLimit = int64_t{1024} * 1024;

// One HTTPS GET of `path` on `server` (port 443), answering the whole body as UTF-8 text; any
// status other than 200 answers an empty text. A server given with a scheme ("http://host:port")
// is used as it is, so that a setting can point a service at another address. A connection that
// fails raises "InternetConnect Error %d Description %s"; any other failure, a reply longer than
// kRequestLimit among them, "HttpSendRequest Error %d Description %s".
[[nodiscard]] std::string getRequest(const std::string& server, const std::string& path);

// Percent-encodes every byte of a value of a request except letters, digits and "-", "_", ".",
// "~".
[[nodiscard]] std::string encodeValue(const std::string& text);

// The description of an HTTP library result code, without trailing blanks and full stops.
[[nodiscard]] std::string GetWinInetError(int code);

} // namespace r_Http

} // namespace qv
