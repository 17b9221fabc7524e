#pragma once

#include "foundation/r_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qv {

class Tgob;
class TgobArray;
class TxmlLite;
namespace plat {
class TStringList;
}

// What the readers of the national mapping agency's GML products share: how they read the text
// of an element, coordinates and numbers, how a product's anchor position justifies a text, and
// how the reader's progress reaches the wait window.
namespace r_osGml {

// The text item that follows an opening tag, as the file has it (the reader must keep raw text):
// empty when the element holds none. The item is consumed either way; after an opening tag the
// reader always gives a text or an empty item next, never a tag.
std::string followingText(TxmlLite& xml);

// A text value for a caption or an attribute: the raw text with each line break or tab turned
// into a blank, trimmed, and its entity and character references decoded once.
std::string textValue(std::string_view raw);

// A number with "." as the decimal point, blanks around it ignored; false for anything else (an
// empty text, other characters, infinities and NaN).
bool parseReal(std::string_view text, double& value);

// Reads the text that follows an opening tag as a number into `value`, which is left as it was
// when the text is not one.
bool readReal(TxmlLite& xml, double& value);

// "x,y x,y ..." tuples split at any run of white space; each tuple is x before its first ","
// and y up to the next "," (a third value is ignored). A tuple that does not parse is skipped.
void readTuples(std::string_view text, Txyvalues& ring);

// Numbers split at any run of white space and taken in groups of `dimension` (2 or 3), the first
// two of a group being x and y. A group holding a number that does not parse is skipped; an
// incomplete last group is dropped.
void readNumbers(std::string_view text, Txyvalues& ring, int32_t dimension = 2);

// The first two numbers of a text as one vertex; false when there are not two that parse.
bool readPos(std::string_view text, xyrec& vertex);

// Removes the rings without a vertex; true when a ring is left. An object is made only from
// rings that hold vertices: an empty part would reach the renderer and the bounds.
bool dropEmptyRings(TpolyXyValues& rings);

// The justification codes of an anchor position 0 to 8: horizontally left, centre and right by
// thirds, vertically bottom, centre and top within each third. Another position leaves the
// object's justification as it is.
void setAnchor(Tgob& gob, int64_t position);

// Sends the reader's percent reports to the wait window when one is installed.
void connectWait(TxmlLite& xml);

// A reader opened on a file for a product importer: raw text kept, percent sent to the wait
// window. A file that cannot be opened raises the reader's error.
std::unique_ptr<TxmlLite> openReader(const std::string& name);

// The feature list emptied, made when an owner took the last one.
void emptyList(std::unique_ptr<plat::TStringList>& list);

// Writes a collection as a drawing file when it holds an object; false otherwise or when the
// file could not be written.
bool saveDrawing(TgobArray* collection, const std::string& name);

} // namespace r_osGml
} // namespace qv
