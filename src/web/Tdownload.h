#pragma once

#include "platform/base/Delegate.h"
#include "platform/base/TObject.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {
namespace plat::gfx {
class Bitmap;
}

// The downloader with progress and abort. `getfile` reads the body in pieces: 100,000 bytes, or
// a fifth of the size when the size is known, under 500,000 bytes and `onPercent` is set.
// `onPercent` is called when a download starts (at 0 percent) and after every piece while the
// size is known, the last piece being an empty one at the end of the body; a handler that sets
// `abort` stops the download after the piece in hand.
//
// A body goes to a temporary file beside the target that replaces it only when the download
// succeeded: an aborted, failed or cut download deletes the partial file and leaves an earlier
// target as it was. The address is used as it is given (one without a scheme does not open).
class Tdownload : public plat::TObject {
public:
    QV_CLASS_NAMES(Tdownload, "r_download")

    Tdownload();

    static constexpr int32_t kPiece = 100000;

    plat::TNotifyEvent onPercent;
    bool abort = false;
    bool nocache = false;
    bool discardText = true;
    std::string lastError;
    std::string furl;
    // The longest body taken (a basemap tile needs far less).
    int64_t maxBytes = int64_t{16} * 1024 * 1024;
    long connectTimeout = 15;
    long totalTimeout = 600;
    // Seconds of next to no data after which a request is given up (see web::Trequest).
    long lowSpeedTime = 30;

    [[nodiscard]] int32_t filesize() const { return fsize; }
    [[nodiscard]] int32_t percent() const { return fpercent; }

    // True when the address answered with success and its whole body was stored in `target`.
    bool getfile(const std::string& url, const std::string& target);
    // The Content-Length of the address; -1 when it does not open or sends none.
    [[nodiscard]] int64_t getFileSize(const std::string& url);
    // True when the address answers with success ("http://" put in front when it names no
    // scheme).
    [[nodiscard]] bool URLexists(const std::string& url);
    // The Last-Modified date as a local date-time value; 0 when unknown.
    [[nodiscard]] double URLdate(const std::string& url);
    // A new 24-bit bitmap of the JPEG image at the address, or none.
    [[nodiscard]] std::unique_ptr<plat::gfx::Bitmap> getimage(const std::string& url);

    // The piece size of a download of `size` bytes (<= 0: unknown).
    [[nodiscard]] int32_t pieceSize(int64_t size) const;

private:
    int32_t fsize = 0;
    int32_t fpercent = 0;
};

} // namespace qv
