#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The vocabulary of style properties: every property of a style has one integer code, one dotted
// text key and one value type. A value is always one signed 32-bit integer: reals as hundredths,
// yes and no as 1 and 0, fonts as font IDs of the font registry, colours as colour integers,
// enumerations as their values. The table is fixed; these functions hold no state and never fail.
namespace qv::r_fancyStyle {

// Value types.
inline constexpr int32_t typeString = 1;
inline constexpr int32_t typeInteger = 3;
inline constexpr int32_t typeBoolean = 5;
inline constexpr int32_t typeReal = 6;
inline constexpr int32_t typeFont = 53;
inline constexpr int32_t enumObjectType = 90;
inline constexpr int32_t enumFillType = 91;
inline constexpr int32_t enumLineType = 92;
inline constexpr int32_t enumSymbolType = 93;
inline constexpr int32_t enumPanelType = 94;
inline constexpr int32_t enumLineEndType = 95;
inline constexpr int32_t enumLineEffectType = 96;
inline constexpr int32_t enumArrowType = 97;
inline constexpr int32_t enumVJustify = 98;
inline constexpr int32_t enumHJustify = 99;
// The caption location words of the version-4 style files: "no label" -1, every other word 0.
inline constexpr int32_t enumCaptionLocation = 100;

// Codes of the older file formats that strToCode gives when no key matched.
inline constexpr int32_t codeBasedOn = 99000;
inline constexpr int32_t codeElement = 99001;
inline constexpr int32_t codeCount = 99002;
inline constexpr int32_t codeId = 99003;
inline constexpr int32_t codeDescription = 99004;

// The key of a code; empty for a code that is not in the table.
[[nodiscard]] std::string codeToStr(int32_t code);
// The code of a key (exact, letter case counts), the alias "number" for 20007; "line.spacing"
// gives 18103, the line symbol spacing. Then the words of the older formats; else 0.
[[nodiscard]] int32_t strToCode(std::string_view key);
// The type id of a code; 3 for every code not listed, codes outside the table included.
[[nodiscard]] int32_t codeType(int32_t code);
// The word of an enumeration value; empty when the type or the value has none. Symbol types
// above 1000 (custom symbols) are written as their decimal digits.
[[nodiscard]] std::string codeToEnumerationStr(int32_t typeId, int32_t value);
// The value of a word (lower-cased first); each enumeration has its own result for unknown words.
[[nodiscard]] int32_t EnumerationStrToCode(int32_t typeId, std::string_view word);
// The dump of every property name with its type and every enumeration's words. False (reported)
// when the file cannot be written; an existing file is replaced only once the new one is whole.
bool savestylecodes(const std::string& fileName);
// The text of the property dump.
[[nodiscard]] std::string styleCodesText();
// Every code of the table in ascending order.
[[nodiscard]] const int32_t* allCodes(int32_t& count);

// The name of an enumeration as the property dump writes it; empty for other type ids.
[[nodiscard]] std::string enumerationName(int32_t typeId);

// Text forms of stored values by the code's type: integers in decimal, yes and no, reals with two
// decimals and ".", fonts by name, enumerations by word.
[[nodiscard]] std::string valueToText(int32_t code, int32_t value);
// The stored value of a text by the code's type; an integer that cannot be read gives 0.
[[nodiscard]] int32_t textToValue(int32_t code, std::string_view text);

// Fonts as styles store them: the ID of a name and the name of an ID through the font registry
// when it runs; the ID of "Arial" is fixed.
[[nodiscard]] int32_t arialFontId();
[[nodiscard]] int32_t fontIdOfName(const std::string& name);
[[nodiscard]] std::string fontNameOfId(int32_t id);

// Integer and real parsing shared by the style readers: false when the whole text is not a
// decimal integer (an optional sign, digits, within 32 bits).
[[nodiscard]] bool parseInt(std::string_view text, int32_t& value);
// A real with "." as decimal point, times 100, rounded half to even; 0 when not a number.
[[nodiscard]] int32_t hundredths(std::string_view text);

} // namespace qv::r_fancyStyle
