#pragma once

#include "bitmap/r_ColourBase.h"
#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <string>

namespace qv {

class TliteDB;

// The altitude tints a terrain database carries in its table "colours": nine anchors from 100 m
// below sea level to 1500 m, the contour colour and whether heights at or below sea level take
// the sea tints. A height is tinted by fading between the two anchors that enclose it.
class TaltColours : public TqvObject {
public:
    QV_CLASS_NAMES(TaltColours, "r_TerLite")

    static constexpr const char* tableName = "colours";

    // The defaults; with a database, its colours table is made (when missing and the database
    // can be written) and then read. Not owned.
    explicit TaltColours(TliteDB* database = nullptr);

    TliteDB* db = nullptr;
    Tbgr mMinus100{64, 0, 0};
    Tbgr mMinus10{255, 128, 128};
    Tbgr mMinus0{255, 245, 240};
    Tbgr m0{70, 235, 180};
    Tbgr m150{50, 210, 100};
    Tbgr m300{144, 188, 208};
    Tbgr m450{64, 156, 192};
    Tbgr m1000{255, 208, 216};
    Tbgr m1500{255, 255, 255};
    Tbgr contour{64, 64, 128};
    bool withsea = true;

    // Reads every colour and the sea flag; a colour without its row keeps its value, a missing
    // sea row turns the sea tints off.
    void load(const std::string& table);
    // Replaces the table's rows by the current colours and the sea flag.
    void saveto(const std::string& table);

    // The tint of height z (metres) at an intensity in percent (below 100 towards white).
    void getcolour(Tbgr& colour, double intensity, double z) const;
    void getcolour(Tbgr& colour, double z) const { getcolour(colour, 100, z); }
    // The same as a colour value, red in the low byte.
    [[nodiscard]] TColor getcolour(double z) const { return getcolour(100.0, z); }
    [[nodiscard]] TColor getcolour(double intensity, double z) const;
    // The tint of (z − minz) / (maxz − minz) × 1500, the range spread over the whole ramp.
    void getcolour(Tbgr& colour, double z, double minz, double maxz) const;

private:
    // The ten colour rows in table order: id and field.
    struct Row {
        const char* id;
        Tbgr TaltColours::*field;
    };
    static const Row rows_[10];
};

} // namespace qv
