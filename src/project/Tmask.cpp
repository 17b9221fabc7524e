/*
 * Keeps the opacity, intensity, grey and tint settings of a layer, with a second set for the area
 * outside optional mask polygons, and stores them in project files. LoadFromIni clears the record,
 * tries the polygon file and then chooses its keys by whether that worked and by projectVersion,
 * which must be set beforehand. savetoIni writes one current form whatever version was read. It
 * leaves out values equal to the ones that reading assumes for a missing key, so the two have to
 * change together.
 */
#include "project/Tmask.h"

#include "foundation/TQVini.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "project/Tlayer.h"
#include "project/r_layers.h"

#include <cmath>
#include <system_error>

namespace qv {

namespace {
// A percentage of the mask: 0 to 100; anything else (NaN, huge or negative values) is clamped.
int32_t percent(const TQVini& ini, const std::string& group, const std::string& key,
                int32_t def = 100) {
    // A missing key gives 100, full strength, unless the caller says otherwise. A stored 49.6
    // becomes 50 and 250 becomes 100.
    const double v = r_layers::readNumber(ini, group, key, def);
    return static_cast<int32_t>(std::nearbyint(std::clamp(v, 0.0, 100.0)));
}

// A colour of the mask: 0 for none, else a 24-bit colour.
int32_t colour(const TQVini& ini, const std::string& group, const std::string& key) {
    const int32_t c = ini.readInteger(group, key, 0);
    // Bits above the colour are dropped: 0x1FF0000 becomes 0xFF0000. Negative values count as
    // none.
    return c > 0 ? (c & 0xFFFFFF) : 0;
}

bool yes(const TQVini& ini, const std::string& group, const std::string& key) {
    return ini.readString(group, key, "no") == "yes";
}

// Version 3 kept opacity as an intensity and a blend, both percentages.
int32_t v3Opacity(const TQVini& ini, const std::string& group) {
    // An intensity of 80 with a blend of 50 gives an opacity of 40.
    return static_cast<int32_t>(
        std::nearbyint(percent(ini, group, "intensity") * percent(ini, group, "blend") / 100.0));
}

// 100 is what percent() assumes for a missing key, so leaving it out loses nothing.
void writePercent(TQVini& ini, const std::string& group, const std::string& key, int32_t v) {
    if (v != 100)
        ini.writeInteger(group, key, v);
}

// A missing key reads as false, so false is not written.
void writeYes(TQVini& ini, const std::string& group, const std::string& key, bool v) {
    if (v)
        ini.writestring(group, key, "yes");
}
} // namespace

Tmask::Tmask(Tlayer* owner) : layer(owner) {
    TmaskBase::clear(m);
}

Tmask::~Tmask() = default;

bool Tmask::requiresmask() const {
    const bool bitmapLayer = layer && layer->fileClass == 2;
    bool need = m.opacity < 100 || m.intensity < 100 || m.grey || m.monoColour > 0 ||
                (m.whiteIsTransparent && bitmapLayer);
    // Without polygons there is no outside, and outer settings left in the record ask for nothing.
    // Polygons with full settings on both sides do not need a mask either.
    if (fpolys)
        need = need || m.outerOpacity < 100 || m.outergrey || m.outerIntensity < 100 ||
               m.outMonoColour > 0;
    return need;
}

// Polygons given this way have no file behind them. The empty name makes UpdateFromFile do nothing
// and savetoIni use the keys without a mask file.
void Tmask::setPolys(std::unique_ptr<TgobArray> polys) {
    fpolys = std::move(polys);
    fname.clear();
}

void Tmask::setName(const std::string& filename) {
    std::error_code ec;
    if (!filename.empty() && std::filesystem::is_regular_file(filename, ec)) {
        // Read aside, so the held polygons are replaced after a complete read; a failed one falls
        // through to the clearing below.
        auto g = std::make_unique<TgobArray>();
        if (r_Dra::ReadDra(*g, filename)) {
            const auto when = std::filesystem::last_write_time(filename, ec);
            setPolys(std::move(g));
            datewhenloaded = ec ? std::filesystem::file_time_type{} : when;
            fname = filename;
            return;
        }
    }
    fpolys.reset();
    fname.clear();
}

void Tmask::UpdateFromFile() {
    if (fname.empty())
        return;
    std::error_code ec;
    const auto when = std::filesystem::last_write_time(fname, ec);
    // When the time cannot be read, for instance because the file was deleted, the polygons
    // already loaded stay in use.
    if (!ec && when > datewhenloaded)
        setName(fname);
}

void Tmask::savetoIni(const std::string& group, TQVini& ini) const {
    // The name decides which set of keys is written. Outside settings go with a mask file, so
    // polygons set without one are saved with the inside settings alone.
    if (!fname.empty()) {
        ini.writeFilename(group, "mask file", fname);
        writePercent(ini, group, "mask inside", m.opacity);
        writePercent(ini, group, "mask intensity", m.intensity);
        writeYes(ini, group, "mask inside grey", m.grey);
        writePercent(ini, group, "mask outside", m.outerOpacity);
        writePercent(ini, group, "mask outside intensity", m.outerIntensity);
        writeYes(ini, group, "mask outside grey", m.outergrey);
        if (m.outMonoColour != 0)
            ini.writeInteger(group, "outside mono colour", m.outMonoColour);
    } else {
        writePercent(ini, group, "opacity", m.opacity);
        writePercent(ini, group, "intensity", m.intensity);
        writeYes(ini, group, "grey", m.grey);
    }
    if (m.monoColour != 0)
        ini.writeInteger(group, "mono colour", m.monoColour);
    writeYes(ini, group, "transparent", m.whiteIsTransparent);
}

void Tmask::LoadFromIni(const std::string& group, const TQVini& ini) {
    TmaskBase::clear(m);
    // This comes first because a mask file that cannot be read leaves fname empty, and the
    // settings are then read as those of a layer without a mask.
    setName(ini.readFilename(group, "mask file", ""));
    if (!fname.empty()) {
        if (projectVersion == 3) {
            m.opacity = static_cast<int32_t>(std::nearbyint(percent(ini, group, "intensity") *
                                                            percent(ini, group, "blend") / 100.0));
            m.grey = yes(ini, group, "grayscale");
            m.outerOpacity = percent(ini, group, "mask intensity");
            // The "mask" number says which side the layer's own settings belong to. For 2 they
            // move outside and the inside is hidden: an opacity of 40 ends as outer 40, inner 0,
            // so the copy must precede the zero. For 4 the outside is grey at "mask intensity".
            // Otherwise, or with the key missing, the outside is hidden.
            switch (ini.readInteger(group, "mask", 1)) {
            case 2:
                m.outerOpacity = m.opacity;
                m.outergrey = m.grey;
                m.opacity = 0;
                break;
            case 4:
                m.outergrey = true;
                break;
            default:
                m.outerOpacity = 0;
                break;
            }
        } else if (projectVersion == 4) {
            m.opacity = percent(ini, group, "opacity");
            // This key shows that the section has separate inside and outside settings. Without it
            // the grey setting applies inside and the outside is drawn full and in colour.
            if (ini.valueExists(group, "mask outside")) {
                m.grey = yes(ini, group, "mask inside grey");
                m.outerOpacity = percent(ini, group, "mask outside");
                m.outergrey = yes(ini, group, "mask outside grey");
            } else {
                m.grey = yes(ini, group, "grey scale");
                m.outerOpacity = 100;
                m.outergrey = false;
            }
        } else {
            m.opacity = percent(ini, group, "mask inside");
            m.intensity = percent(ini, group, "mask intensity");
            m.grey = yes(ini, group, "mask inside grey");
            // Beside a mask file, plain "opacity", "intensity" and "grey" describe the outside.
            // savetoIni writes the "mask outside" keys instead, which the other branch reads.
            if (ini.valueExists(group, "opacity")) {
                m.outerOpacity = percent(ini, group, "opacity");
                m.outerIntensity = percent(ini, group, "intensity");
                m.outergrey = yes(ini, group, "grey");
            } else {
                m.outerOpacity = percent(ini, group, "mask outside");
                m.outerIntensity = percent(ini, group, "mask outside intensity");
                m.outergrey = yes(ini, group, "mask outside grey");
            }
            m.whiteIsTransparent = yes(ini, group, "transparent");
        }
    } else if (projectVersion == 3) {
        m.opacity = v3Opacity(ini, group);
        m.grey = yes(ini, group, "grayscale");
        // Both fallbacks satisfy the test, so a version 3 section with neither key makes white
        // transparent.
        m.whiteIsTransparent = ini.readString(group, "colours", "normal") == "normal" &&
                               ini.readString(group, "opaque", "no") == "no";
    } else if (projectVersion == 4) {
        m.opacity = percent(ini, group, "opacity");
        m.grey = yes(ini, group, "grey scale");
        m.whiteIsTransparent = yes(ini, group, "transparent");
    } else {
        m.opacity = percent(ini, group, "opacity");
        m.intensity = percent(ini, group, "intensity");
        m.grey = yes(ini, group, "grey");
        m.whiteIsTransparent = yes(ini, group, "transparent");
    }
    // The tints use the same keys in every version, with or without a mask file.
    m.monoColour = colour(ini, group, "mono colour");
    m.outMonoColour = colour(ini, group, "outside mono colour");
}

} // namespace qv
