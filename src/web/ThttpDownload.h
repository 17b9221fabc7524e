#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qv {
namespace plat::gfx {
class Bitmap;
}
namespace web {
struct Trequest;
}

// The HTTP downloader. Only http and https addresses are fetched (a bare address is taken as
// http); redirects are followed to at most `maxRedirects`, and then only to http or https.
// Every request gives up after `connectTimeout` seconds without a connection and after
// `totalTimeout` seconds in all; certificates are verified. The reason of the last failure is in
// `lasterror`.
class ThttpDownload {
public:
    ThttpDownload();
    ThttpDownload(const ThttpDownload&) = delete;
    ThttpDownload& operator=(const ThttpDownload&) = delete;
    ~ThttpDownload() = default;

    // Downloads the address into `target`: the data go to a temporary file beside the target,
    // which replaces the target only when the whole body arrived with a success status. On
    // failure the target is untouched and the result is false.
    bool getfile(const std::string& url, const std::string& target);
    // The address's Last-Modified date as a local date-time value (days since 30 December 1899),
    // 0 when the server gives none or the request fails.
    [[nodiscard]] double URLdate(const std::string& url);
    // The same instant in seconds since 1970 (UTC); -1 when there is none.
    [[nodiscard]] int64_t URLtime(const std::string& url);

    // True when the address answers with success.
    [[nodiscard]] bool URLexists(const std::string& url);
    // A new 24-bit bitmap of the JPEG image at the address, or none (decoded through a unique
    // temporary file).
    [[nodiscard]] std::unique_ptr<plat::gfx::Bitmap> getimage(const std::string& url);

    // The address as requested: "http://" put in front when it names no scheme.
    [[nodiscard]] static std::string withScheme(const std::string& url);

    long connectTimeout = 15;
    long totalTimeout = 600;
    // Seconds of next to no data after which a request is given up (see web::Trequest).
    long lowSpeedTime = 30;
    long maxRedirects = 5;
    // The longest body taken; a longer one fails the download.
    int64_t maxBytes = int64_t{64} * 1024 * 1024;
    std::string lasterror;

private:
    [[nodiscard]] web::Trequest request(const std::string& address) const;
};

// Whether the address has a newer version than the program: reads the address's Last-Modified
// date (a local date-time value) into `date` and answers true when it is not 0 and later than
// `programDate`. Any failure (no address, no connection, no date) answers false.
bool UpdateExists(const std::string& address, double& date, double programDate);

} // namespace qv
