#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class Tgob;
class TgobArray;
class TcustomSymbols;

namespace r_Dra {

// The program-wide custom symbol library, or null while none is in place. The library belongs to
// the shared slot that dra::symbolLibrary() fills on first use and setCustomSymbols replaces;
// this is only a view of it.
[[nodiscard]] TcustomSymbols* customSymbols();
// Puts `library` in the shared slot and frees the one there before; null leaves the slot empty,
// so that the next use makes a new library from the configuration folder.
void setCustomSymbols(std::unique_ptr<TcustomSymbols> library);
// The projection definition the drawing writer uses; empty at start.
extern std::string defaultProjectionDef;

// The words for object types ("point", "points", ...); empty for unknown codes.
[[nodiscard]] std::string ObTypeStr(int32_t obtype);
[[nodiscard]] std::string ObTypeStrs(int32_t obtype);
// The name of a column identifier, or the identifier in decimal.
[[nodiscard]] std::string colTypeStr(int32_t column);
// The value of an object under a column identifier, as Tgob::getcol gives it.
[[nodiscard]] std::string gobValue(Tgob& gob, int32_t column);
// The identifier of a column name: the fixed names (case-sensitive), else the attribute column
// of that name (letter case ignored), else -99.
[[nodiscard]] int32_t gobColIndex(const TgobArray* collection, const std::string& name);
// Whether the object's parts suit its type (a point one vertex, a line two or more in one part,
// polygon rings four or more, every part of a multiline two or more, a text one part).
[[nodiscard]] bool gobShapeOK(const Tgob& gob);
// Whether the object's geometry is usable for its type; an unusable object gets type 0 and
// state 64.
bool gobOK(Tgob& gob);

} // namespace r_Dra
} // namespace qv
