#pragma once

#include "foundation/TSystemTime.h"
#include "platform/base/TObject.h"

#include <cstdint>
#include <string>
#include <utility>

namespace qv {

// One time zone of the date manager's list, known by its Windows zone id (the list's line).
// The platform's zone data (ICU, with CLDR's mapping of Windows ids) supplies the record:
// `tzi` is the zone's present rule, `zone` its display name ("(UTC+00:00) London, ..."), and
// `ianaId` the representative zone whose full history the conversions use.
class Ttz : public plat::TObject {
public:
    QV_CLASS_NAMES(Ttz, "r_date")

    TTimeZoneInformation tzi;
    int32_t index = 0;
    std::string zone;
    std::string ianaId;
};

// One zodiac sign: its name, glyph code (94 + the sign's number) and the days it runs from and to.
class Tzodiac : public plat::TObject {
public:
    QV_CLASS_NAMES(Tzodiac, "r_date")

    Tzodiac(std::string aname, char16_t ach, int32_t sm, int32_t sd, int32_t em, int32_t ed)
        : name(std::move(aname)), ch(ach), startmonth(sm), startday(sd), endmonth(em), endday(ed) {}

    std::string name;
    char16_t ch = 0;
    int32_t startmonth = 0;
    int32_t startday = 0;
    int32_t endmonth = 0;
    int32_t endday = 0;
};

} // namespace qv
