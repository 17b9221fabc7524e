/*
 * Downloads files, asks for modification dates and tests whether addresses exist, by way of
 * web::perform. getfile, URLtime and URLexists work alike: they clear lasterror, complete the
 * scheme, refuse anything but http and https, and start from the limits that request() copies from
 * the public fields. URLdate builds on URLtime, and UpdateExists builds on URLdate.
 */
#include "web/ThttpDownload.h"

#include "platform/gfx/Bitmap.h"
#include "web/HttpTransfer_p.h"
#include "web/Tdownload.h"

#include <ctime>

namespace qv {

ThttpDownload::ThttpDownload() = default;

std::string ThttpDownload::withScheme(const std::string& url) {
    if (url.find("://") != std::string::npos)
        return url;
    return "http://" + url;
}

web::Trequest ThttpDownload::request(const std::string& address) const {
    web::Trequest r;
    r.url = address;
    r.agent = "InetURL/1.0";
    r.connectTimeout = connectTimeout;
    r.totalTimeout = totalTimeout;
    r.lowSpeedTime = lowSpeedTime;
    r.maxRedirects = maxRedirects;
    r.maxBytes = maxBytes;
    // With this set an error page counts as a failure, so getfile does not put it in the target's
    // place.
    r.failOnError = true;
    return r;
}

bool ThttpDownload::getfile(const std::string& url, const std::string& target) {
    lasterror.clear();
    const std::string address = withScheme(url);
    if (!web::httpScheme(address)) {
        lasterror = "only http and https addresses are downloaded: " + url;
        return false;
    }
    web::TpartFile out(target);
    if (!out.open()) {
        lasterror = out.error;
        return false;
    }
    web::Trequest r = request(address);
    r.onData = [&out](const char* data, std::size_t size) { return out.write(data, size); };
    const web::Treply reply = web::perform(r);
    if (!reply.ok()) {
        // A write failure ends the transfer as well, so the file's message goes first.
        lasterror = !out.error.empty() ? out.error : "download of " + reply.error;
        return false;
    }
    if (!out.commit()) {
        lasterror = out.error;
        return false;
    }
    return true;
}

int64_t ThttpDownload::URLtime(const std::string& url) {
    lasterror.clear();
    const std::string address = withScheme(url);
    if (!web::httpScheme(address)) {
        lasterror = "only http and https addresses are asked: " + url;
        return -1;
    }
    web::Trequest r = request(address);
    // HEAD asks for the headers alone; the date is wanted without the body.
    r.method = "HEAD";
    r.fileTime = true;
    const web::Treply reply = web::perform(r);
    if (!reply.ok()) {
        lasterror = "date request of " + reply.error;
        return -1;
    }
    return reply.fileTime;
}

bool ThttpDownload::URLexists(const std::string& url) {
    lasterror.clear();
    const std::string address = withScheme(url);
    if (!web::httpScheme(address)) {
        lasterror = "Failed to open URL";
        return false;
    }
    web::Trequest r = request(address);
    r.method = "HEAD";
    const web::Treply reply = web::perform(r);
    // A status of 400 or more means that a server answered and refused; otherwise the failure is
    // reported as one of opening the address.
    if (!reply.ok())
        lasterror = reply.status >= 400 ? "url does not exist" : "Failed to open URL";
    return reply.ok();
}

std::unique_ptr<plat::gfx::Bitmap> ThttpDownload::getimage(const std::string& url) {
    Tdownload d;
    d.connectTimeout = connectTimeout;
    d.totalTimeout = totalTimeout;
    d.maxBytes = maxBytes;
    auto bm = d.getimage(withScheme(url));
    if (!bm)
        lasterror = d.lastError;
    return bm;
}

double ThttpDownload::URLdate(const std::string& url) {
    const int64_t when = URLtime(url);
    if (when < 0)
        return 0;
    const auto t = static_cast<std::time_t>(when);
    std::tm local{};
    if (!::localtime_r(&t, &local))
        return 0;
    // The offset is the one in force at that instant, summer time included, not today's. With
    // 43200 seconds and an offset of 3600 the result is 46800 / 86400 + 25569, about 25569.54,
    // which is 13:00 on 1 January 1970.
    const int64_t shifted = when + static_cast<int64_t>(local.tm_gmtoff);
    return static_cast<double>(shifted) / 86400.0 + 25569.0;
}

bool UpdateExists(const std::string& address, double& date, double programDate) {
    date = 0;
    if (address.empty())
        return false;
    try {
        ThttpDownload http;
        // The check runs while the program starts a menu: it may not hold it up for long.
        http.connectTimeout = 5;
        http.totalTimeout = 10;
        date = http.URLdate(address);
    } catch (...) {
        // An exception counts as having no date, so it does not reach the caller. A date equal to
        // programDate is not newer.
        date = 0;
    }
    return date != 0 && date > programDate;
}

} // namespace qv
