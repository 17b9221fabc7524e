/*
 * Downloads a URL into a file with progress and abort, and answers questions about a URL's size,
 * existence, date or JPEG image. getfile passes network data through a buffer that cuts it into
 * pieces; each piece is written to a part file and reported through onPercent, whose handler may
 * set abort. The target is replaced only after the transfer, the last piece and the commit have
 * succeeded. The HEAD queries and the date query share the object's time limits, and getimage
 * builds on getfile with a temporary file.
 */
#include "web/Tdownload.h"

#include "foundation/Tos.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "web/HttpTransfer_p.h"
#include "web/ThttpDownload.h"

#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace qv {

Tdownload::Tdownload() = default;

// A small file gets about five progress steps: 200,000 bytes give pieces of 40,000. At 500,000 a
// fifth equals kPiece, so the full piece applies. Sizes under 5 would give 0, which would keep the
// loop in getfile from ending, hence the minimum of 1.
int32_t Tdownload::pieceSize(int64_t size) const {
    if (size > 0 && size / 5 < kPiece && onPercent)
        return static_cast<int32_t>(size / 5) > 0 ? static_cast<int32_t>(size / 5) : 1;
    return kPiece;
}

bool Tdownload::getfile(const std::string& url, const std::string& target) {
    furl = url;
    // An abort left from an earlier download would otherwise stop this one after its first piece.
    abort = false;
    if (!web::httpScheme(url)) {
        lastError = "Failed to open URL";
        return false;
    }
    web::TpartFile out(target);
    if (!out.open()) {
        lastError = out.error;
        return false;
    }
    web::Trequest r;
    r.url = url;
    r.agent = "InetURL/1.0";
    r.failOnError = true;
    r.noCache = nocache;
    r.maxBytes = maxBytes;
    r.connectTimeout = connectTimeout;
    r.totalTimeout = totalTimeout;
    r.lowSpeedTime = lowSpeedTime;

    // The network delivers what it has; the body is cut into the pieces the progress reports
    // count, so that the events do not depend on how the server's packets fall.
    std::string pending;
    int32_t piece = kPiece;
    int64_t received = 0;
    bool failed = false;
    // Writes first and reports afterwards, so the percentage counts only bytes already handed to
    // the part file. abort is read last because the onPercent handler may just have set it. A call
    // with n = 0 writes nothing but still reports.
    auto readPiece = [&](std::size_t n) {
        if (n > 0) {
            if (!out.write(pending.data(), n)) {
                failed = true;
                return false;
            }
            pending.erase(0, n);
        }
        received += static_cast<int64_t>(n);
        if (fsize > 0) {
            fpercent = static_cast<int32_t>(
                std::nearbyint(static_cast<double>(received) / static_cast<double>(fsize) * 100.0));
            if (onPercent)
                onPercent(this);
        }
        return !abort;
    };
    // The piece size can be chosen only now that the length is known. An unknown length stays -1,
    // which turns the percentage reports off. An abort set by this first report takes effect after
    // the first piece.
    r.onStart = [&](int64_t length) {
        fsize = length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
        piece = pieceSize(fsize);
        fpercent = 0;
        if (onPercent)
            onPercent(this);
        return true;
    };
    r.onData = [&](const char* data, std::size_t size) {
        pending.append(data, size);
        // Less than one piece remains afterwards. With pieces of 40,000, a delivery of 90,000
        // bytes writes two and keeps 10,000 for the next delivery or the end.
        while (pending.size() >= static_cast<std::size_t>(piece))
            if (!readPiece(static_cast<std::size_t>(piece)))
                return false;
        return true;
    };
    const web::Treply reply = web::perform(r);
    // Escape while nothing arrived stops the download as the progress handler's abort does.
    if (reply.aborted)
        abort = true;
    // A successful transfer is not yet a whole file: the remainder must still be written, and an
    // abort during these last reports also prevents the commit.
    bool whole = reply.ok();
    if (whole) {
        // The rest of the body, then the read that finds its end.
        if (!pending.empty() && !readPiece(pending.size()))
            whole = false;
        else if (!readPiece(0))
            whole = false;
    }
    if (whole && out.commit())
        return true;
    // The order matters, the most specific cause first: a file error, then an abort or a cut body,
    // then the HTTP status. As failOnError withholds the body of a 404, that reply has not begun
    // and gets "URL does not exist".
    if (failed || !out.error.empty())
        lastError = out.error.empty() ? "Incomplete download" : out.error;
    else if (abort || reply.started())
        lastError = "Incomplete download";
    else if (reply.status >= 400)
        lastError = "URL does not exist";
    else
        lastError = "Failed to open URL";
    out.discard();
    return false;
}

// Needs a full address, unlike URLexists, which adds a missing scheme. A failure shows only as -1;
// lastError is left as it was.
int64_t Tdownload::getFileSize(const std::string& url) {
    if (!web::httpScheme(url))
        return -1;
    web::Trequest r;
    r.url = url;
    r.method = "HEAD";
    r.failOnError = true;
    r.connectTimeout = connectTimeout;
    r.totalTimeout = totalTimeout;
    r.lowSpeedTime = lowSpeedTime;
    const web::Treply reply = web::perform(r);
    return reply.ok() ? reply.contentLength : -1;
}

bool Tdownload::URLexists(const std::string& url) {
    furl = ThttpDownload::withScheme(url);
    web::Trequest r;
    r.url = furl;
    r.method = "HEAD";
    r.failOnError = true;
    r.connectTimeout = connectTimeout;
    r.totalTimeout = totalTimeout;
    r.lowSpeedTime = lowSpeedTime;
    const web::Treply reply = web::perform(r);
    if (!reply.ok())
        lastError = reply.status >= 400 ? "URL does not exist" : "Failed to open URL";
    return reply.ok();
}

// The request runs in a separate ThttpDownload, so the limits are copied over and its error is
// copied back. The value 0 marks failure.
double Tdownload::URLdate(const std::string& url) {
    ThttpDownload http;
    http.connectTimeout = connectTimeout;
    http.totalTimeout = totalTimeout;
    http.lowSpeedTime = lowSpeedTime;
    const double d = http.URLdate(url);
    if (d == 0)
        lastError = http.lasterror.empty() ? "Failed to read date" : http.lasterror;
    return d;
}

std::unique_ptr<plat::gfx::Bitmap> Tdownload::getimage(const std::string& url) {
    // A unique temporary name, so that two downloads never share a file.
    std::string temp = os ? os->tempfilename("jpg") : std::string();
    if (temp.empty()) {
        // Without the services object: a unique name in the system's temporary folder.
        const char* tmp = std::getenv("TMPDIR");
        temp = std::string(tmp && *tmp ? tmp : "/tmp") + "/qv-image-XXXXXX";
        // mkstemp fills in the X's in place and creates the file, which reserves the name. The
        // descriptor can be closed at once because getfile works by name.
        const int fd = ::mkstemp(temp.data());
        if (fd < 0) {
            lastError = "no temporary file for the image";
            return nullptr;
        }
        ::close(fd);
    }
    // Declared before the download so that every return below deletes the temporary file, after a
    // failed decode as well as after success.
    struct Remove {
        std::string name;
        ~Remove() { ::unlink(name.c_str()); }
    } remove{temp};
    if (!getfile(url, temp))
        return nullptr;
    std::ifstream in(temp, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Checked by content, so a PNG or an error page sent with a success status is refused before
    // decoding.
    if (plat::gfx::imageFormatFromSignature(bytes) != plat::gfx::ImageFormat::Jpeg) {
        lastError = "not a JPEG image: " + url;
        return nullptr;
    }
    auto bm = std::make_unique<plat::gfx::Bitmap>();
    std::string why;
    if (!plat::gfx::decodeImage(bytes, *bm, plat::gfx::PixelFormat::Bgr24, &why)) {
        lastError = why;
        return nullptr;
    }
    return bm;
}

} // namespace qv
