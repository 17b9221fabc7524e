/*
 * Turns a link file into a local data file: the address is read from the link's settings, cut down
 * to a file name in the cache folder, compared by date with the server, and downloaded when the
 * copy is absent or older. The bounds lookup prefers numbers already stored in the link; without
 * them it goes through the same fetch, measures the copy and stores the result. The format lookup
 * works on the name alone and fetches nothing. The global os has to be set before construction for
 * the cache to land in the configuration folder.
 */
#include "project/Twebman.h"

#include "formats/r_vectors.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/r_DraFile.h"
#include "raster/r_BitBase.h"
#include "raster/r_ecw.h"
#include "web/ThttpDownload.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace qv {
namespace {

// The address without its query and fragment, and those as a suffix.
void splitQuery(const std::string& url, std::string& path, std::string& rest) {
    const std::size_t q = url.find_first_of("?#");
    path = url.substr(0, q);
    rest = q == std::string::npos ? std::string() : url.substr(q);
}

// Seconds since 1970 of the file's last change; -1 when there is no such file.
int64_t fileTime(const std::string& name) {
    struct stat st {};
    // A folder or other non-regular entry also counts as no file.
    if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<int64_t>(st.st_mtim.tv_sec);
}

} // namespace

Twebman::Twebman() : http(std::make_unique<ThttpDownload>()) {
    // Names are appended to this folder directly, so the closing slash must stay.
    fcache = (os ? os->fappdir : std::string()) + "web files/";
    std::error_code ec;
    std::filesystem::create_directories(fcache, ec);
    if (ec)
        log("Twebman: cannot create " + fcache + " (" + ec.message() + ")");
}

// Defined here because the owned downloader is an incomplete type in the header.
Twebman::~Twebman() = default;

std::string Twebman::cacheName(const std::string& url) {
    std::string path;
    std::string rest;
    splitQuery(url, path, rest);
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos)
        return {};
    // An address with no path ("http://host") names no file.
    if (slash != std::string::npos && path.find("://") != std::string::npos &&
        slash < path.find("://") + 3)
        return {};
    return name;
}

// Percent signs stay as they are, so an address already encoded is not encoded twice.
std::string Twebman::requestAddress(const std::string& url) {
    std::string out;
    out.reserve(url.size());
    for (const char ch : url)
        if (ch == ' ')
            out += "%20";
        else
            out += ch;
    return out;
}

std::string Twebman::readUrl(const std::string& webFile) const {
    if (webFile.empty() || !os || !os->FileExists(webFile))
        return {};
    const TQVini ini(webFile, true);
    return ini.readString("settings", "url", "");
}

int32_t Twebman::getformat(const std::string& webFile) {
    const std::string name = cacheName(readUrl(webFile));
    if (name.empty() || !os)
        return 0;
    return os->getFileType(name);
}

bool Twebman::getbounds(const std::string& webFile, double& minx, double& miny, double& maxx,
                        double& maxy) {
    // On every false return the caller's four values are left untouched.
    if (webFile.empty() || !os || !os->FileExists(webFile))
        return false;
    {
        const TQVini ini(webFile, true);
        // Only "min x" decides; another bound that is absent falls back to 0 or 1000.
        if (ini.valueExists("settings", "min x")) {
            minx = ini.readFloat("settings", "min x", 0);
            miny = ini.readFloat("settings", "min y", 0);
            maxx = ini.readFloat("settings", "max x", 1000);
            maxy = ini.readFloat("settings", "max y", 1000);
            return true;
        }
    }
    const std::string local = getFile(webFile);
    if (local.empty())
        return false;
    // Read into locals first, so a reader that fails halfway cannot alter the caller's values.
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    double mp = 0;
    bool found = false;
    switch (os->getFileType(local)) {
    case 1:
        found = r_Dra::DraBounds(local, x1, y1, x2, y2);
        break;
    case 3:
    case 4:
    case 5:
        // Only a real georeference counts, not the one-unit-a-pixel placement.
        found = r_BitBase::getCalibration(local, x1, y1, x2, y2, mp);
        break;
    case 6:
        found = r_formats::GetShpBounds(local, x1, y1, x2, y2);
        break;
    case 14:
        found = r_ecw::getBounds(local, x1, y1, x2, y2);
        break;
    default:
        break;
    }
    if (!found)
        return false;
    minx = x1;
    miny = y1;
    maxx = x2;
    maxy = y2;
    // Once stored, the bounds are returned without looking at the data again; removing "min x"
    // from the link makes the next call measure anew.
    TQVini ini(webFile);
    ini.decplaces = 8;
    ini.writeFloat("settings", "min x", minx);
    ini.writeFloat("settings", "min y", miny);
    ini.writeFloat("settings", "max x", maxx);
    ini.writeFloat("settings", "max y", maxy);
    // A failed save still returns the bounds; they are simply not kept for the next call.
    if (!ini.save())
        log("Twebman: the bounds could not be written into " + webFile);
    return true;
}

std::string Twebman::getFile(const std::string& webFile) {
    const std::string url = readUrl(webFile);
    if (url.empty())
        return {};
    const std::string name = cacheName(url);
    if (name.empty()) {
        log("Twebman: " + webFile + " names no file to keep (" + url + ")");
        return {};
    }
    const std::string local = fcache + name;
    const std::string address = requestAddress(url);
    const int64_t localTime = fileTime(local);
    if (localTime >= 0) {
        // No date from the server (or none reachable) keeps the copy.
        const int64_t serverTime = http->URLtime(address);
        // Equal dates count as current: with a copy of time 1000, a server time of 1000 keeps it
        // and 1001 fetches.
        if (serverTime <= localTime)
            return local;
    }
    if (!http->getfile(address, local)) {
        log("Twebman: " + http->lasterror);
        return {};
    }
    // Side files are requested only after the main file was downloaded, not when the existing copy
    // is kept.
    getSideFiles(address, local, os ? os->getFileType(name) : 0);
    return local;
}

void Twebman::getSideFiles(const std::string& address, const std::string& local, int32_t type) {
    std::vector<std::string> sides;
    switch (type) {
    case 3:
        sides = {"bpw"};
        break;
    case 4:
        sides = {"tfw"};
        break;
    case 5:
        sides = {"jgw"};
        break;
    case 6:
        sides = {"shx", "dbf"};
        break;
    default:
        return;
    }
    // The extension is exchanged before the query, which is then put back: "a.tif?k=1" becomes
    // "a.tfw?k=1".
    std::string path;
    std::string rest;
    splitQuery(address, path, rest);
    const std::size_t urlDot = path.rfind('.');
    const std::size_t localDot = local.rfind('.');
    // A last dot before fcache.size() belongs to the folder's name, so the file itself has no
    // extension to exchange.
    if (urlDot == std::string::npos || localDot == std::string::npos || localDot < fcache.size())
        return;
    // A side file that fails is logged and the next is still tried; the main copy stays usable by
    // the caller.
    for (const std::string& ext : sides) {
        const std::string sideLocal = local.substr(0, localDot + 1) + ext;
        if (!http->getfile(path.substr(0, urlDot + 1) + ext + rest, sideLocal))
            log("Twebman: side file " + sideLocal + " not fetched: " + http->lasterror);
    }
}

} // namespace qv
