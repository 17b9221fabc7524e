/*
 * Fetches web bodies through web::perform and either streams them to a file or holds a reply in
 * memory until it is stored. The saveimage overloads that take an address go through storeBody,
 * which writes each piece as it comes and commits the file at the end. The connection calls run in
 * order: openEx or open, then addHeader, then a request through send, then saveimage with a file
 * name alone. They share the connected and replyPending flags, the waiting header lines and
 * replyBody. The r_Http functions use no Thttp object.
 */
#include "web/Thttp.h"

#include "web/HttpTransfer_p.h"

#include <cmath>
#include <cstdio>

namespace qv {

const ThttpAddress QVcgi{"", "cgi-bin", "mapreader", "mapreader"};

namespace {

// The total must be above 0, which beforeRead checks. For example 1 of 8 bytes is 12.5 and gives
// 12, while 3 of 8 is 37.5 and gives 38.
int32_t percentOf(int64_t received, int64_t total) {
    // Halves go to the even neighbour (the default rounding mode).
    return static_cast<int32_t>(
        std::nearbyint(static_cast<double>(received) / static_cast<double>(total) * 100.0));
}

} // namespace

Thttp::Thttp() : ad(QVcgi) {}

void Thttp::beforeRead(int64_t received) {
    // A total of 0 (no onWait) or -1 (no Content-Length) skips the division, and fpercent stays as
    // it was.
    if (totalsize > 0)
        fpercent = percentOf(received, totalsize);
    if (onWait)
        onWait(this);
}

// The abort and stoppedByUser flags of an earlier download are cleared first, so that they cannot
// stop or mislabel this one.
bool Thttp::storeBody(const std::string& url, const std::string& filename) {
    lastError.clear();
    abort = false;
    stoppedByUser = false;
    web::TpartFile out(filename);
    if (!out.open()) {
        lastError = out.error;
        return false;
    }
    web::Trequest r;
    r.url = url;
    r.agent = "InetURL/1.0";
    r.maxBytes = maxBytes;
    r.connectTimeout = connectTimeout;
    r.totalTimeout = totalTimeout;
    r.lowSpeedTime = lowSpeedTime;
    // The header lines serve one request only. The clear gives the moved-from vector a definite
    // empty state before addHeader uses it again.
    r.headers = std::move(headers);
    headers.clear();
    int64_t received = 0;
    r.onStart = [this](int64_t length) {
        lastLength = length;
        totalsize = onWait ? length : 0;
        return true;
    };
    // The handler runs before the piece is counted. A 1000-byte body that comes as 400 and 600
    // bytes reports 0, then 40, and the call after the transfer reports 100. If the handler sets
    // abort, the piece is dropped and the transfer is told to end.
    r.onData = [&](const char* data, std::size_t size) {
        beforeRead(received);
        if (abort)
            return false;
        received += static_cast<int64_t>(size);
        return out.write(data, size);
    };
    const web::Treply reply = web::perform(r);
    lastStatus = reply.status > 0 ? reply.status : -1;
    stoppedByUser = reply.aborted;
    // Tested before the reply, since a stop also ends the transfer early and would otherwise be
    // reported as a transfer error. Returning here skips the commit, so the target keeps its old
    // content.
    if (abort) {
        lastError = "stopped";
        return false;
    }
    if (!reply.ok()) {
        // A failed write ends the transfer too, so the file's own error is preferred as the cause.
        lastError = !out.error.empty() ? out.error : reply.error;
        return false;
    }
    beforeRead(received); // the read that finds the end of the body
    if (!out.commit()) {
        lastError = out.error;
        return false;
    }
    return received > 0;
}

bool Thttp::saveimage(const std::string& url, const std::string& filename) {
    return storeBody(url, filename);
}

// The body is already in memory, so onWait is called just twice, at 0 and at the full size.
bool Thttp::saveimage(const std::string& filename) {
    lastError.clear();
    if (!replyPending) {
        lastError = "no reply to store";
        return false;
    }
    // Cleared before the file is opened: a reply can be stored once, and a failed attempt uses it
    // up as well.
    replyPending = false;
    web::TpartFile out(filename);
    if (!out.open()) {
        lastError = out.error;
        return false;
    }
    totalsize = onWait ? lastLength : 0;
    beforeRead(0);
    if (!out.write(replyBody.data(), replyBody.size())) {
        lastError = out.error;
        return false;
    }
    beforeRead(static_cast<int64_t>(replyBody.size()));
    const bool stored = out.commit();
    if (!stored)
        lastError = out.error;
    const bool any = !replyBody.empty();
    replyBody.clear();
    return stored && any;
}

// The record only has to name a site; the download itself goes to `url`. Because openEx empties
// the header list, no line added earlier is sent, and afterwards a new open is needed before
// addHeader or a request.
bool Thttp::saveimage(const ThttpAddress& address, const std::string& url,
                      const std::string& filename) {
    if (!openEx(address))
        return false;
    const bool stored = storeBody(url, filename);
    connected = false;
    return stored;
}

// No network traffic happens here; the call drops the pending reply and header lines of the
// previous server. With an empty site the object ends up not connected, while `ad` and `site` keep
// their former values.
bool Thttp::openEx(const ThttpAddress& address) {
    connected = false;
    replyPending = false;
    replyBody.clear();
    headers.clear();
    if (address.site.empty()) {
        lastError = "no server";
        return false;
    }
    ad = address;
    site = address.site;
    connected = true;
    return true;
}

// Replaces only the site; folder, user name and password carry over from the current record.
bool Thttp::open(const std::string& server) {
    ThttpAddress a = ad;
    a.site = server;
    return openEx(a);
}

void Thttp::addHeader(const std::string& key, const std::string& value) {
    if (!connected)
        return;
    headers.push_back(key + ": " + value);
}

// Returns true only for status 200. A body such as "a b,c" becomes "a%20b%2Cc", and a value
// already passed through encodeValue holds no blank or comma and so is not escaped twice.
bool Thttp::send(const std::string& verb, const std::string& path, const std::string& body) {
    lastError.clear();
    replyPending = false;
    replyBody.clear();
    lastStatus = -1;
    if (!connected) {
        lastError = "not connected";
        return false;
    }
    // Blanks and commas of the body are escaped; its other bytes go as they are (UTF-8).
    std::string escaped;
    for (const char ch : body) {
        if (ch == ' ')
            escaped += "%20";
        else if (ch == ',')
            escaped += "%2C";
        else
            escaped.push_back(ch);
    }
    web::Trequest r;
    std::string p = path;
    if (p.empty() || p.front() != '/')
        p.insert(0, "/");
    r.url = (web::httpScheme(site) ? site : "http://" + site) + p;
    // A GET carries its body as the query: path "/s?a=1" with body "b=2" asks for "/s?a=1&b=2",
    // and without the "?" the joint would be "?".
    if (verb == "GET" && !escaped.empty())
        r.url += (r.url.find('?') == std::string::npos ? "?" : "&") + escaped;
    r.method = verb;
    r.body = escaped;
    r.agent = "QV";
    r.maxBytes = maxBytes;
    r.connectTimeout = connectTimeout;
    r.totalTimeout = totalTimeout;
    r.lowSpeedTime = lowSpeedTime;
    r.headers = std::move(headers);
    headers.clear();
    r.onData = [this](const char* data, std::size_t size) {
        replyBody.append(data, size);
        return true;
    };
    r.onStart = [this](int64_t length) {
        lastLength = length;
        return true;
    };
    const web::Treply reply = web::perform(r);
    lastStatus = reply.status > 0 ? reply.status : -1;
    stoppedByUser = reply.aborted;
    if (!reply.ok()) {
        lastError = reply.error;
        // Pieces that came before the failure are discarded, so saveimage cannot store half a
        // reply.
        replyBody.clear();
        return false;
    }
    // Set whatever the status is, so the page of a 404 can still be stored although this call
    // answers false.
    replyPending = true;
    return requestStatus() == 1;
}

bool Thttp::sendrequest(const std::string& path, const std::string& body) {
    return send("POST", path, body);
}

bool Thttp::sendrequest2(const std::string& path, const std::string& body) {
    return send("GET", path, body);
}

int32_t Thttp::requestStatus() const {
    if (lastStatus < 0)
        return -1;
    return lastStatus == 200 ? 1 : 0;
}

namespace r_Http {

std::string encodeValue(const std::string& text) {
    return web::percentEncode(text);
}

std::string GetWinInetError(int code) {
    return web::errorText(code);
}

std::string getRequest(const std::string& server, const std::string& path) {
    web::Trequest r;
    std::string base = server.find("://") != std::string::npos ? server : "https://" + server;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    r.url = base + (path.empty() || path.front() != '/' ? "/" : "") + path;
    r.agent = "Mozilla/5.001 (windows; U; NT4.0; en-US; rv:1.0) Gecko/25250101";
    r.maxBytes = kRequestLimit;
    std::string body;
    r.onData = [&body](const char* data, std::size_t size) {
        body.append(data, size);
        return true;
    };
    const web::Treply reply = web::perform(r);
    if (!reply.ok()) {
        char text[64];
        // The longest text is 7 + 11 + 13 = 31 characters, which fits the buffer with its end
        // mark.
        std::snprintf(text, sizeof text, " Error %d Description ", reply.code);
        const std::string step = reply.connectFailed ? "InternetConnect" : "HttpSendRequest";
        const std::string why =
            reply.tooLarge ? "the reply is longer than " + std::to_string(kRequestLimit) + " bytes"
                           : GetWinInetError(reply.code);
        throw EHttpError(step + text + why);
    }
    if (reply.status != 200)
        return {};
    return body;
}

} // namespace r_Http

} // namespace qv
