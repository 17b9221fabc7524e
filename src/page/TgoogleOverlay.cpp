/*
 * Turns a map image and its ground box into a KML ground overlay, loose or packed as a KMZ, and
 * opens it in the desktop's globe viewer. saveOverlay brings the box to degrees, names the image
 * after the overlay and has kmlText build the text; for a KMZ both files are gathered in a staging
 * folder first. launch does this under a fixed name in the temporary folder. The viewer's path is
 * shared by all objects and searched for again whenever one is constructed, while present() keeps
 * the answer from its own object's construction.
 */
#include "page/TgoogleOverlay.h"

#include "page/r_pageOutput.h"

#include "coords/TlatLong2.h"
#include "foundation/Tos.h"
#include "foundation/Tzip.h"
#include "foundation/r_base.h"
#include "platform/base/CodePage.h"
#include "platform/base/Utf8.h"
#include "platform/sys/FileIO.h"
#include "raster/r_BitBase.h"
#include "storage/xmlText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace qv {

namespace {

// The viewer's path once found; lives until the program ends.
std::string viewer;

std::string fixed14(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14f", v);
    return buf;
}

// "Map.KMZ" gives "kmz". A name without an extension gives an empty text, and so does a bare
// ".kmz", which std::filesystem regards as a stem.
std::string lowerExt(const std::string& name) {
    std::string ext = std::filesystem::path(name).extension().string();
    if (!ext.empty())
        ext.erase(0, 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// The extension of an image's file type.
std::string imageExt(const std::string& source) {
    // A recognised type decides the extension whatever the source is called; other types keep the
    // source's own extension in lower case.
    switch (r_BitBase::getfiletype(source)) {
    case 3:
        return "bmp";
    case 4:
        return "tif";
    case 5:
        return "jpg";
    default:
        return lowerExt(source);
    }
}

// Holds the whole image in memory between reading and writing, and reports a failure of either
// step as EOverlayError.
void copyFile(const std::string& from, const std::string& to) {
    const std::optional<std::string> bytes = plat::readWholeFile(from);
    if (!bytes)
        throw EOverlayError("The image " + from + " could not be read");
    std::string error;
    if (!plat::writeFileAtomic(to, *bytes, &error))
        throw EOverlayError("The image could not be copied to " + to + ": " + error);
}

void writeText(const std::string& to, const std::string& text) {
    std::string error;
    if (!plat::writeFileAtomic(to, text, &error))
        throw EOverlayError("The overlay " + to + " could not be written: " + error);
}

} // namespace

TgoogleOverlay::TgoogleOverlay() : ll(std::make_unique<TlatLong2>()) {
    fpresent = isGooglePresent();
}

TgoogleOverlay::~TgoogleOverlay() = default;

bool TgoogleOverlay::isGooglePresent() {
    // Cleared first, so that a search that fails leaves no earlier path behind for launch to use.
    viewer.clear();
    if (!os)
        return false;
    // The desktop's default application for KMZ files, by their MIME type's glob.
    const std::string program = os->GetAssociation("kmz");
    std::string lower = program;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The lower-case copy serves the name test alone; the path is kept in its own case. With an
    // error code, is_regular_file answers false for a path it cannot examine instead of throwing.
    std::error_code ec;
    if (program.empty() || lower.find("google") == std::string::npos ||
        !std::filesystem::is_regular_file(program, ec))
        return false;
    viewer = program;
    return true;
}

const std::string& TgoogleOverlay::viewerPath() {
    return viewer;
}

std::string TgoogleOverlay::opacityColour(double percent) {
    // 45 percent gives 114.75, rounded to 115 and written as "73ffffff". Holding the value to
    // 0..255 keeps the alpha at two digits, and white leaves the image's own colours unchanged.
    const double d = std::nearbyint(percent * 2.55);
    const int alpha = d < 0 ? 0 : d > 255 ? 255 : static_cast<int>(d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02xffffff", alpha);
    return buf;
}

std::string TgoogleOverlay::kmlText(const std::string& title, const std::string& colour,
                                    const std::string& href, double north, double south,
                                    double east, double west) {
    std::string k;
    auto line = [&k](const std::string& s) { k += s + "\r\n"; };
    line("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    line("<kml xmlns=\"http://earth.google.com/kml/2.0\">");
    line("<GroundOverlay>");
    // The XML header promises UTF-8, so a title that is not valid UTF-8 is read as code page 1252
    // and converted before it is escaped.
    line("<name>" +
         r_xml::escape(plat::isValidUtf8(title) ? title
                                                : plat::toUtf8(title, plat::CodePage::Cp1252)) +
         "</name>");
    line("<description><![CDATA[Created with <a href=\"https://quorvane.org/\">Quorvane</a>]]>"
         "</description>");
    line("<color>" + colour + "</color>");
    line("<Icon>");
    if (!href.empty())
        line("<href>" + r_xml::escape(href) + "</href>");
    line("</Icon>");
    line("<LatLonBox>");
    line("<north>" + fixed14(north) + "</north>");
    line("<south>" + fixed14(south) + "</south>");
    line("<east>" + fixed14(east) + "</east>");
    line("<west>" + fixed14(west) + "</west>");
    line("</LatLonBox>");
    line("</GroundOverlay>");
    line("</kml>");
    return k;
}

void TgoogleOverlay::saveOverlay(const std::string& filename, const std::string& title,
                                 double percent, double x1, double y1, double x2, double y2,
                                 double /*mp*/) {
    const std::string ext = lowerExt(filename);
    const bool kmz = ext == "kmz";
    if (!kmz && ext != "kml")
        throw EOverlayError("An overlay is written as a .kml or .kmz file, not " + filename);
    if (fsource.empty())
        throw EOverlayError("No image was given for the overlay " + filename);

    // The box is taken as degrees at first; all four sides are replaced below if it reaches
    // outside the degree limits.
    double north = y2, south = y1, east = x2, west = x1;
    if (!(x2 <= 180 && y2 <= 90 && x1 >= -180 && y1 >= -90)) {
        int32_t code = projType;
        // EPSG 28992 is handled as projection code 70 whatever projType says. Code 10000 needs the
        // EPSG code as well, given after the projection is set.
        if (epsgcode == 28992)
            code = 70;
        ll->setProj(code);
        if (code == 10000)
            ll->setEpsg(epsgcode);
        // Each side is converted at its midpoint. For x 100000 to 200000 and y 400000 to 500000,
        // north comes from (150000, 500000) and west from (100000, 450000); lon and lat take the
        // unneeded halves. The first failure skips the remaining conversions.
        const double mx = (x1 + x2) / 2;
        const double my = (y1 + y2) / 2;
        double lon = 0;
        bool ok = ll->getLL(lon, north, mx, y2);
        ok = ok && ll->getLL(lon, south, mx, y1);
        double lat = 0;
        ok = ok && ll->getLL(west, lat, x1, my);
        ok = ok && ll->getLL(east, lat, x2, my);
        if (!ok)
            throw EOverlayError("The map's box cannot be placed on the globe");
    }

    const std::filesystem::path target(filename);
    const std::string stem = target.stem().string();
    // An overlay "Map.kmz" of a JPEG image gets "Map_Google.jpg".
    const std::string imageName = stem + "_Google." + imageExt(fsource);
    const std::string colour = opacityColour(percent);
    if (!kmz) {
        // A loose KML refers to its image by the path built from the overlay's folder, and the
        // image is written before the text that names it.
        const std::string image = (target.parent_path() / imageName).string();
        copyFile(fsource, image);
        writeText(filename, kmlText(title, colour, image, north, south, east, west));
        return;
    }
    std::unique_ptr<r_pageOutput::TstagingFolder> stagingFolder;
    try {
        // Held until the function returns, so the folder object outlasts the packing. Its
        // exceptions are turned into EOverlayError, the type saveOverlay promises.
        stagingFolder = std::make_unique<r_pageOutput::TstagingFolder>();
    } catch (const std::exception& e) {
        throw EOverlayError(e.what());
    }
    const r_pageOutput::TstagingFolder& staging = *stagingFolder;
    // Without a "/" the search gives npos, and npos + 1 wraps to 0, which keeps the whole name.
    // The extension is known to be kmz here, so changing the last letter makes "Map.kmz" into
    // "Map.kml".
    const std::string kmlName = filename.substr(filename.find_last_of('/') + 1);
    const std::string kmlEntry = kmlName.substr(0, kmlName.size() - 1) + "l";
    // staging.path is joined without a separator and so has to end in one. The KML names the image
    // by its bare name, which must match the entry name given to the zip below.
    copyFile(fsource, staging.path + imageName);
    writeText(staging.path + kmlEntry, kmlText(title, colour, imageName, north, south, east, west));
    Tzip zip;
    zip.add(staging.path + kmlEntry, kmlEntry);
    zip.add(staging.path + imageName, imageName);
    try {
        zip.zip(filename);
    } catch (const std::exception& e) {
        throw EOverlayError(std::string("The overlay could not be packed: ") + e.what());
    }
}

bool TgoogleOverlay::launch(const std::string& title, double x1, double y1, double x2, double y2,
                            double mp) {
    // Tested before anything is written, and against the shared path of the latest search, not
    // this object's fpresent.
    if (viewer.empty() || !os)
        return false;
    // The fixed name means that successive launches write to the same file.
    const std::string target = os->getTempDir() + "Quorvane View.kmz";
    saveOverlay(target, title, 45, x1, y1, x2, y2, mp);
    // The viewer gets the file as one argument of its own, never through a shell.
    os->Launch(viewer, "\"" + target + "\"", false);
    return true;
}

} // namespace qv
