#pragma once

#include <memory>
#include <string>

namespace qv {

class TecwMan;

// The unit of the ECW and JPEG 2000 readers that the layers, the image directories and the image
// manager reach.
namespace r_ecw {

// Set by the layer drawer while it draws a layer of several images; GetExtract then reads its
// extracts 0.3% larger so that neighbouring images meet without a gap.
extern bool tiled;

// The one manager, made by the first ecwValid or getBounds and freed by finalization.
extern std::unique_ptr<TecwMan> ecwMan;

// Whether ECW and JPEG 2000 reading is available: the JPEG 2000 reader always is (ECW files are
// not supported).
[[nodiscard]] bool ecwValid();
// The ground box (left, bottom, right, top) and pixel size of a JPEG 2000 file; false when the
// file does not exist or cannot be opened.
bool getBounds(const std::string& filename, double& x1, double& y1, double& x2, double& y2,
               double& mp);
bool getBounds(const std::string& filename, double& x1, double& y1, double& x2, double& y2);

// Frees the manager and its readers.
void finalization();

} // namespace r_ecw
} // namespace qv
