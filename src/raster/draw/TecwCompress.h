#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

namespace plat::gfx {
class Bitmap;
}

// Writes a bitmap as a georeferenced JPEG 2000 file, pulling the picture one row at a time.
//
// The target's extension picks the form: ".jp2" a JP2 file, compressed losslessly (the ratio is
// set to 1 and stays 1 for this object), whose GeoJP2 box carries the georeference (leftX, topY,
// mp); ".j2k" a bare code stream at `compressionRatio` (lossless at 1), which has no room for a
// georeference. ECW files are not supported: their compressor has no build for this system, and
// an ".ecw" target is refused.
//
// The target is written to a temporary file beside it and renamed over it only when the whole
// file was written: a refused, aborted or failed compression leaves the target as it was.
class TecwCompress {
public:
    // The open's answer when the picture is smaller than the compressor's resolution levels
    // allow (kMinSide pixels on either side): the caller may enlarge the picture and try again.
    static constexpr int32_t kTooSmall = 60;
    static constexpr int32_t kMinSide = 32;
    // Enlarging a picture that is too small stops after this many tries in all.
    static constexpr int32_t kMaxTries = 8;
    // The open's answer for a target of a format that cannot be written, or an empty picture.
    static constexpr int32_t kRefused = 1;
    // The compression or the writing failed (the reason is in lastError).
    static constexpr int32_t kFailed = 2;

    TecwCompress();
    ~TecwCompress();
    TecwCompress(const TecwCompress&) = delete;
    TecwCompress& operator=(const TecwCompress&) = delete;

    // The picture being written (not owned): height and width follow it.
    void setBM(const plat::gfx::Bitmap* bitmap);
    [[nodiscard]] const plat::gfx::Bitmap* bm() const { return fbm; }
    void setwidth(int32_t n);
    [[nodiscard]] int32_t width() const { return fwidth; }
    [[nodiscard]] int32_t lineNumber() const { return fline; }
    [[nodiscard]] bool present() const { return fpresent; }

    // Puts row fline of the picture into rowBuf as blue, green, red bytes (pictures of other
    // formats than 24-bit are converted a row at a time).
    void fillLine();
    // Delivers row `line`: onFillLine (when set) or fillLine fills rowBuf, then the three bands
    // get the red, green and blue bytes of each pixel as values 0 to 255.
    bool readLine(int32_t line, float* red, float* green, float* blue);
    // Asked before every row: onContinue (when set) runs, then abort says whether to stop.
    bool cancel();

    // Compresses the picture into the target. True only when the whole file was written; false
    // with `error` and lastError set otherwise, the target untouched.
    [[nodiscard]] bool saveToFile(const std::string& target);

    const plat::gfx::Bitmap* fbm = nullptr;
    bool fpresent = true;
    int32_t fwidth = 0;
    int32_t fline = 0;
    // The answer of the last open: 0, kTooSmall, kRefused or kFailed.
    int32_t error = 0;
    int32_t height = 0;
    // One row of 3-byte pixels (blue, green, red).
    std::vector<uint8_t> rowBuf;
    double compressionRatio = 10;
    std::function<void(TecwCompress&)> onFillLine;
    std::function<void()> onContinue;
    bool abort = false;
    // Ground y of the top edge, x of the left edge and the ground size of a pixel.
    double topY = 0;
    double leftX = 0;
    double mp = 1;
    std::string lastError;
};

// Converts image files to JPEG 2000 in the process: the source is read whole with its
// georeference and written by TecwCompress. `success` tells how the last conversion went;
// onFinish runs after each call of convert that ran a conversion.
class TecwWrite {
public:
    [[nodiscard]] bool success() const { return fsuccess; }
    // Converts one file; nothing runs (and success stays) when the source does not exist.
    void convert(const std::string& source, const std::string& target);
    // Converts every file of the file-type code in the source folder into a ".jp2" of the same
    // name in the target folder (ECW cannot be written here); success is the last file's.
    void convert(const std::string& sourceFolder, int32_t fileType,
                 const std::string& targetFolder);
    // Records the outcome of a conversion and raises onFinish.
    void doFinish(bool ok);

    bool fsuccess = false;
    std::function<void(TecwWrite&)> onFinish;
};

} // namespace qv
