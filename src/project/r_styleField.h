#pragma once

// What the layer panels share about how a layer's style choice takes styles.

#include <cstdint>
#include <string>

namespace qv {

class Tgob;
class TdataLinkLite;

namespace r_styleField {

// The unique id of an object type's default style, the base of the type's uid band: polygon 0,
// line 1000000000, point 2000000000, text 3000000000 (other types: the polygon's).
[[nodiscard]] uint32_t defaultUid(int32_t obtype);

// Writes a style's text (its number or its name) into the style field of options 2 and 3: -10
// the caption, -4 the id, 0 to 999 that attribute column, 1000 to 9999 that column (field -
// 1000) of the object's linked row when there is a link with a table. False when nothing was
// written: any other field, or no linked row.
bool writeField(Tgob& gob, int32_t field, const std::string& text, TdataLinkLite* link);

} // namespace r_styleField

} // namespace qv
