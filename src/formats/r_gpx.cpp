#include "formats/r_gpx.h"

#include "storage/TxmlLite.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>

namespace qv::r_gpx {

namespace {

bool isPointTag(std::string name) {
    // A namespace prefix ("gpx:wpt") does not change the element.
    if (const auto colon = name.find(':'); colon != std::string::npos)
        name = name.substr(colon + 1);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name == "wpt" || name == "rtept" || name == "trkpt";
}

// The attribute as a number, or NaN when it is missing or not a number.
double number(TxmlLite& xml, const std::string& att) {
    const std::string text = xml.getAttValue(att);
    if (text.empty())
        return std::nan("");
    try {
        std::size_t used = 0;
        const double v = std::stod(text, &used);
        return used == text.size() ? v : std::nan("");
    } catch (const std::exception&) {
        return std::nan("");
    }
}

} // namespace

bool GpxBounds(const std::string& file, TgpxBox& box) {
    box = {};
    try {
        TxmlLite xml;
        xml.setname(file);
        std::string item;
        while (xml.readNext(item)) {
            const int32_t kind = xml.xmlType();
            if ((kind != 1 && kind != 4) || !isPointTag(xml.getname()))
                continue;
            const double lat = number(xml, "lat");
            const double lon = number(xml, "lon");
            if (!std::isfinite(lat) || !std::isfinite(lon) || std::fabs(lat) > 90 ||
                std::fabs(lon) > 180)
                continue;
            if (box.points == 0) {
                box.minLon = box.maxLon = lon;
                box.minLat = box.maxLat = lat;
            } else {
                box.minLon = std::min(box.minLon, lon);
                box.maxLon = std::max(box.maxLon, lon);
                box.minLat = std::min(box.minLat, lat);
                box.maxLat = std::max(box.maxLat, lat);
            }
            ++box.points;
        }
    } catch (const std::exception&) {
        box = {};
        return false;
    }
    return box.points > 0;
}

} // namespace qv::r_gpx
