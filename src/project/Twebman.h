#pragma once

#include "foundation/TqvObject.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class ThttpDownload;

// The web manager: keeps local copies of the data files that web-linked layer files (".QVweb",
// a settings file whose [settings] "url" names a file on a web server) point to. The copies live
// in the folder "web files" of the configuration folder, each under the last path component of
// its address (without query or fragment), so two links to addresses ending in the same name
// share one copy. A copy is fetched again only when the server reports a newer date than the
// copy's; a download goes to a temporary file there and replaces the copy only when complete.
// The side files a format needs (world files, a shapefile's index and table) come along.
class Twebman : public TqvObject {
public:
    QV_CLASS_NAMES(Twebman, "r_webman")

    // Makes the cache folder and the downloader.
    Twebman();
    ~Twebman() override;

    // The full name of the local copy of the link's data file, or empty when the link file does
    // not exist, names no usable file, or the download fails without an earlier copy to use.
    [[nodiscard]] std::string getFile(const std::string& webFile);
    // The file-type code of the address's file, 0 when the link file does not exist.
    [[nodiscard]] int32_t getformat(const std::string& webFile);

    // The data's bounds in map coordinates: the link's [settings] "min x" ... "max y" when it
    // has them, else read from the local copy (a drawing's header, an image's georeference, a
    // shapefile's header, a JPEG 2000 image) and then written into the link.
    // False when the link file does not exist or the bounds cannot be read.
    bool getbounds(const std::string& webFile, double& minx, double& miny, double& maxx,
                   double& maxy);

    // The cache folder, ending in "/".
    [[nodiscard]] const std::string& cacheFolder() const { return fcache; }
    // The name a copy of the address is kept under: its path's last component, query and
    // fragment left off; empty for an address whose last component is empty, "." or "..".
    [[nodiscard]] static std::string cacheName(const std::string& url);
    // The address as requested: every blank as "%20".
    [[nodiscard]] static std::string requestAddress(const std::string& url);

    // The downloader (owned).
    std::unique_ptr<ThttpDownload> http;

private:
    std::string fcache;
    [[nodiscard]] std::string readUrl(const std::string& webFile) const;
    void getSideFiles(const std::string& address, const std::string& local, int32_t type);
};

} // namespace qv
