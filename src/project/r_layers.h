#pragma once

#include <cstdint>
#include <string>

namespace qv {
class TQVini;
}

namespace qv::r_layers {

// The settings object of the tool options file; set by the map page, none at start.
extern TQVini* toolsIni;
// Why the last file was refused by validfile.
extern std::string lasterror;
// The start scale of the project last read (0 shows every layer at the start).
extern double startscale;

// The text of a label choice code; empty for a code that has none.
[[nodiscard]] std::string captionChoiceName(int32_t code);
// The code of a label choice text. Letter case matters; texts beginning "multiple",
// "external data" or "data" give 23, 22 and 21; a text that names no choice gives 1.
[[nodiscard]] int32_t captionChoiceCode(const std::string& text);
// Whether a file may be added as a layer: TIFF images of 1, 8, 24 or 32 bits only, WMS server
// files only of our own form. The reason for a refusal is in lasterror.
[[nodiscard]] bool validfile(const std::string& filename);

// A number of a settings section: its default when missing, not a number or not finite.
[[nodiscard]] double readNumber(const TQVini& ini, const std::string& group, const std::string& key,
                                double def);

} // namespace qv::r_layers
