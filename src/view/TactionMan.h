#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TbackUpLive;
class TgobArray;
class ThitList;
class Tmarkers;

// The input a command runs with; a command leaves them all cleared.
struct TpendingFields {
    int32_t pendingIndex = -1;
    int32_t pendingIndex2 = -1;
    int32_t pendingLoop = -1;
    int32_t pendingVertex = -1;
    double pendingU = 0;
    double pendingX = 0;
    double pendingY = 0;
    double pendingValue = 0;
    int32_t pendingOption = 0;
    bool pendingRetain = false;
    TColor pendingColour = 0;
    std::string pendingCaption;
    std::string pendingFilename;
    std::vector<int32_t> attCodes;
    // The selection the command works on (not owned).
    TgobArray* selG = nullptr;
};

// The action manager: the commands of the tool menu and of macros run with the pending fields
// their caller filled. Of the commands only the marker ones are carried out here (140 place,
// 141 delete all, 143 delete one, 145 hide, 146 show, 150 change) and 161 (de-select); the
// geometry commands (vertices, loops, joins, buffers, cuts, merges, overlaps, conversions) and
// the file commands belong to the editing tools, which are not built yet: they are recorded in
// `executed` with their pending fields and answer `result`.
class TactionMan : public TqvObject, public TpendingFields {
public:
    QV_CLASS_NAMES(TactionMan, "r_actions")

    // One command as it reached execute, with the pending fields of that moment.
    struct Trecord : TpendingFields {
        int32_t command = 0;
        int32_t hitCount = 0;
    };

    TactionMan();
    ~TactionMan() override;
    TactionMan(const TactionMan&) = delete;
    TactionMan& operator=(const TactionMan&) = delete;

    TbackUpLive* bul = nullptr;
    TgobArray* g = nullptr;
    Tmarkers* markers = nullptr;
    // The hit points of the command (owned).
    std::unique_ptr<ThitList> hits;
    TNotifyEvent onPercent;

    // What the commands that are only recorded answer.
    bool result = true;
    std::vector<Trecord> executed;

    // Runs the command with the pending fields; whether it acted. The pending fields are then
    // cleared.
    bool execute(int32_t command);
    // Indexes, loop and vertex to -1; values, colour, option and selection to none or 0; texts
    // empty; no hits and no attribute codes.
    void clear();

private:
    bool markerCommand(int32_t command, bool& acted);
};

} // namespace qv
