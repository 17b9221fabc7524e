/*
 * Fetches an http or https address through libcurl and writes downloads so that the target is
 * replaced only by a complete file. perform() sets up one easy handle and run() drives it in short
 * waits, while onBody() passes each block to the caller through the request's callbacks. What
 * happened is gathered in the Treply: status, byte counts, the reason for a stop and a message.
 * TpartFile is separate: open, write, then commit, and whatever is not committed is deleted.
 */
#include "web/HttpTransfer_p.h"

#include "foundation/Tos.h"
#include "platform/ui/Application.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

namespace qv::web {
namespace {

void initCurl() {
    // The global set-up must come before any handle is made and must run once, even when several
    // threads start their first transfer together.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MultiFree {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

// How long the wait for the network lasts before the exchange asks whether to go on.
constexpr int kWaitSliceMs = 100;

// What onBody() gets through libcurl's user pointer. It owns nothing; the request, reply and
// handle belong to perform() and its caller.
struct Context {
    const Trequest* request = nullptr;
    Treply* reply = nullptr;
    CURL* curl = nullptr;
    bool started = false;
};

// The final reply's length, read once its headers are in.
int64_t lengthOf(CURL* c) {
    // -1 stands for an unknown length, as with a chunked reply.
    curl_off_t length = -1;
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
        return -1;
    return length < 0 ? -1 : static_cast<int64_t>(length);
}

// Runs its checks once per transfer, from the first body block or, when no block came, from
// perform() after the transfer. Later calls just return true.
bool start(Context& ctx) {
    if (ctx.started)
        return true;
    ctx.started = true;
    ctx.reply->begun = true;
    ctx.reply->contentLength = lengthOf(ctx.curl);
    // Checked before onStart, so the caller is not asked about a reply that is refused anyway. A
    // length equal to the limit passes, and a negative limit means none.
    if (ctx.request->maxBytes >= 0 && ctx.reply->contentLength > ctx.request->maxBytes) {
        ctx.reply->tooLarge = true;
        return false;
    }
    if (ctx.request->onStart && !ctx.request->onStart(ctx.reply->contentLength)) {
        ctx.reply->stopped = true;
        return false;
    }
    return true;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto& ctx = *static_cast<Context*>(user);
    const size_t n = size * count;
    if (!start(ctx))
        return CURL_WRITEFUNC_ERROR;
    // Catches replies that announced no length. With a limit of 1000 and 900 received, a block of
    // 101 is refused whole, before onData sees any of it.
    if (ctx.request->maxBytes >= 0 &&
        ctx.reply->received + static_cast<int64_t>(n) > ctx.request->maxBytes) {
        ctx.reply->tooLarge = true;
        return CURL_WRITEFUNC_ERROR;
    }
    ctx.reply->received += static_cast<int64_t>(n);
    if (ctx.request->onData && n > 0 && !ctx.request->onData(data, n)) {
        ctx.reply->stopped = true;
        // This return value makes libcurl end the transfer with a write error; the flags in the
        // reply keep the real reason.
        return CURL_WRITEFUNC_ERROR;
    }
    return n;
}

std::string trimmed(std::string s) {
    // Takes trailing blanks, control characters and full stops off, so that the text can end a
    // longer message.
    while (!s.empty() && (static_cast<unsigned char>(s.back()) <= ' ' || s.back() == '.'))
        s.pop_back();
    return s;
}

// Runs the transfer through a multi handle, so that the wait for the network can be cut into
// slices between which the caller's onWait (or Escape) is asked.
CURLcode run(CURL* c, const Trequest& request, Treply& reply) {
    std::unique_ptr<CURLM, MultiFree> m(curl_multi_init());
    if (!m || curl_multi_add_handle(m.get(), c) != CURLM_OK)
        return CURLE_FAILED_INIT;
    TescapeWatch escape;
    CURLcode rc = CURLE_OK;
    bool done = false;
    while (!done) {
        int running = 0;
        if (curl_multi_perform(m.get(), &running) != CURLM_OK) {
            rc = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int left = 0;
            // Stands only if no completion message for this handle is found; otherwise the
            // transfer's own result replaces it.
            rc = CURLE_GOT_NOTHING;
            while (CURLMsg* msg = curl_multi_info_read(m.get(), &left))
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == c)
                    rc = msg->data.result;
            done = true;
            break;
        }
        // A caller's onWait replaces the Escape key altogether. A transfer that finishes in the
        // first perform step is not asked about.
        const bool goOn = request.onWait ? request.onWait() : !escape.pressed();
        if (!goOn) {
            reply.stopped = true;
            // `aborted` marks a stop during the wait. Stops from onStart or onData set `stopped`
            // alone, which lets perform() word the two differently.
            reply.aborted = true;
            rc = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        // Returns early when the network has something, so 100 ms is the longest pause between two
        // questions, not a fixed one.
        if (curl_multi_poll(m.get(), nullptr, 0, kWaitSliceMs, nullptr) != CURLM_OK) {
            rc = CURLE_FAILED_INIT;
            break;
        }
    }
    // The easy handle outlives this function, as perform() still reads the status and times from
    // it. It must leave the multi handle before that one is destroyed on return.
    curl_multi_remove_handle(m.get(), c);
    return rc;
}

} // namespace

TescapeWatch::TescapeWatch() {
    // A press before the watch began is the flag's business, not this exchange's.
    stale_ = os && os->getabort();
}

bool TescapeWatch::pressed() {
    // Once seen, a press stays seen for the life of the watch.
    if (seen_ || !os)
        return seen_;
    // With the flag down at the start, its rising can only be a new press. If it was already up it
    // tells nothing, and the key is asked instead.
    if (!stale_) {
        seen_ = os->getabort();
    } else if (plat::ui::hasApplication() &&
               plat::ui::application().takeKeyPress(plat::ui::VK_ESCAPE)) {
        // The flag is up already: a new press or a key held down is read from the key itself.
        seen_ = true;
    }
    return seen_;
}

std::string errorText(int code) {
    // Codes outside libcurl's range give an empty text rather than a cast to a value the enum
    // lacks.
    if (code < 0 || code >= CURL_LAST)
        return {};
    return trimmed(curl_easy_strerror(static_cast<CURLcode>(code)));
}

bool httpScheme(const std::string& url) {
    const std::size_t colon = url.find("://");
    if (colon == std::string::npos)
        return false;
    std::string scheme = url.substr(0, colon);
    // Lowers A to Z by hand, so the result does not hang on the locale; "HTTPS" and "https" are
    // both accepted.
    for (char& ch : scheme)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    return scheme == "http" || scheme == "https";
}

std::string percentEncode(const std::string& text, const std::string& keep) {
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Unsigned, because a negative char would give a negative index into the hex digits.
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~' ||
                           keep.find(ch) != std::string::npos;
        if (plain) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            // One escape per byte: a space (0x20) becomes %20, and a two-byte UTF-8 letter such as
            // C3 A9 becomes %C3%A9.
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

Treply perform(const Trequest& request) {
    Treply reply;
    if (!httpScheme(request.url)) {
        reply.code = CURLE_UNSUPPORTED_PROTOCOL;
        reply.error = "only http and https addresses are fetched: " + request.url;
        return reply;
    }
    initCurl();
    std::unique_ptr<CURL, CurlFree> h(curl_easy_init());
    if (!h) {
        reply.code = CURLE_FAILED_INIT;
        reply.error = "the HTTP library could not start";
        return reply;
    }
    CURL* c = h.get();
    Context ctx;
    ctx.request = &request;
    ctx.reply = &reply;
    ctx.curl = c;
    // Starts empty, so an empty first byte at the end means libcurl wrote no detail and
    // errorText() supplies the message.
    char errbuf[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // The scheme check above saw only the first address; this holds redirects to the same two
    // schemes.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, request.maxRedirects);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, request.connectTimeout);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, request.totalTimeout);
    // Keeps libcurl from using signals for its timeouts, which would upset a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // When set, a status of 400 or above ends as an error instead of delivering the error page as
    // the body.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, request.failOnError ? 1L : 0L);
    if (!request.agent.empty())
        curl_easy_setopt(c, CURLOPT_USERAGENT, request.agent.c_str());
    // Lets libcurl refuse by the announced length; onBody() counts the bytes for replies that
    // announce none.
    if (request.maxBytes >= 0)
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBytes));
    if (request.fileTime)
        curl_easy_setopt(c, CURLOPT_FILETIME, 1L);
    std::unique_ptr<curl_slist, ListFree> headers;
    auto addHeader = [&headers](const std::string& line) {
        // Appending returns the list's head, which is new for the first line, so ownership is
        // given up and taken back around the call.
        headers.reset(curl_slist_append(headers.release(), line.c_str()));
    };
    for (const std::string& line : request.headers)
        addHeader(line);
    if (request.noCache) {
        addHeader("Cache-Control: no-cache");
        addHeader("Pragma: no-cache");
    }
    // libcurl keeps the pointer without copying the list, so `headers` has to live until the
    // transfer is over.
    if (headers)
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    if (request.method == "HEAD") {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else if (request.method == "POST") {
        // The body is not copied either; `request` holds it throughout. The explicit size lets a
        // body with zero bytes in it go out whole.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.c_str());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
    }
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &ctx);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, request.lowSpeedLimit);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, request.lowSpeedTime);

    CURLcode rc = run(c, request, reply);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
    // An empty body never reaches onBody(), so the length check and onStart happen here. A refusal
    // gets the same code as one made there.
    if (rc == CURLE_OK && !start(ctx))
        rc = CURLE_WRITE_ERROR;
    // A HEAD reply announces a length but carries no body, so it is exempt.
    if (rc == CURLE_OK && reply.contentLength >= 0 && reply.received < reply.contentLength &&
        request.method != "HEAD") {
        // A body cut short of its announced length is never taken as whole.
        rc = CURLE_PARTIAL_FILE;
    }
    if (request.fileTime) {
        curl_off_t when = -1;
        if (curl_easy_getinfo(c, CURLINFO_FILETIME_T, &when) == CURLE_OK && when >= 0)
            reply.fileTime = static_cast<int64_t>(when);
    }
    reply.code = rc;
    if (rc != CURLE_OK) {
        // A timeout counts as a failed connection whatever stage the transfer had reached.
        reply.connectFailed = rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST ||
                              rc == CURLE_COULDNT_RESOLVE_PROXY || rc == CURLE_OPERATION_TIMEDOUT;
        // The order matters: a refusal for size also ends in a write error, and an abort sets
        // `stopped` as well, so the more specific reason is tested first.
        if (reply.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
            reply.error = "the reply is longer than " + std::to_string(request.maxBytes) +
                          " bytes: " + request.url;
        else if (reply.aborted)
            reply.error = "stopped by the user: " + request.url;
        else if (reply.stopped)
            reply.error = "stopped: " + request.url;
        else
            reply.error = request.url + ": " + (errbuf[0] ? trimmed(errbuf) : errorText(rc));
    }
    return reply;
}

TpartFile::TpartFile(std::string target) : target_(std::move(target)) {}

TpartFile::~TpartFile() {
    discard();
}

bool TpartFile::open() {
    if (target_.empty()) {
        error = "no target file";
        return false;
    }
    // A new name beside the target, made with the permissions any new file of the user gets
    // (mkstemp would make it readable by its owner alone, and the rename would keep that).
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        // The process id and a running number keep names apart between processes and within one:
        // "map.tif.part4120-0", then "map.tif.part4120-1".
        temp_ = target_ + ".part" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
        // O_EXCL refuses a name that already exists, so no other file is overwritten. Only that
        // failure is tried again, with the next number, up to 100 times.
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        error = "cannot create a temporary file beside " + target_ + ": " + std::strerror(errno);
        temp_.clear();
        return false;
    }
    return true;
}

bool TpartFile::write(const char* data, std::size_t size) {
    if (fd_ < 0 || failed_)
        return false;
    // One call may take only part of the data: if 5000 of 8192 bytes go out, the next round writes
    // the other 3192. An interrupted call is simply repeated.
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = "cannot write " + temp_ + ": " + std::strerror(errno);
            // The failure sticks: later writes and commit() refuse, so a file with a gap cannot
            // replace the target.
            failed_ = true;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        written_ += n;
    }
    return true;
}

bool TpartFile::commit() {
    if (fd_ < 0 || failed_)
        return false;
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    const bool synced = ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    // Cleared whether or not the close succeeded, so that discard() does not close the descriptor
    // again.
    fd_ = -1;
    if (!synced || !closed) {
        error = "cannot write " + temp_ + ": " + std::strerror(errno);
        discard();
        return false;
    }
    // The temporary file lies in the target's directory, so the rename swaps it in as one step;
    // until then the old target stays intact.
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        error = "cannot replace " + target_ + ": " + std::strerror(errno);
        discard();
        return false;
    }
    // With no name left, the destructor's discard() has nothing to delete.
    temp_.clear();
    return true;
}

// Harmless to repeat, since both members are reset once dealt with. It removes only the temporary
// file, not the target.
void TpartFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

} // namespace qv::web
