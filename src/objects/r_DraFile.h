#pragma once

#include "platform/sys/FileIO.h"

#include <bitset>
#include <cstdint>
#include <string>

namespace qv {

class TgobArray;
class Tview;

namespace r_Dra {

// One-call handling of drawing files, for callers that hold no reader or writer of their own.

// Reads a drawing file (file type 1) into the collection. True only when the file was opened and
// indexed whole (an empty drawing included); the collection is emptied and filled only then. A
// file of another type, an unreadable or a damaged one gives false and leaves the collection as
// it was, so a layer is never emptied behind its user's back.
bool ReadDra(TgobArray& collection, const std::string& name);
// As above; `identity` gets the identity of the file as it was read (left alone on false).
bool ReadDra(TgobArray& collection, const std::string& name, plat::FileIdentity& identity);
// As above for a file whatever its name's extension: for callers that know the file holds a
// drawing under a name of its own (a project's live objects file).
bool ReadDrawing(TgobArray& collection, const std::string& name, plat::FileIdentity& identity);
// The same into a new collection that is stored in `collection` (whatever it referred to before
// is not freed, it is the caller's); on false the reference is not touched.
bool ReadDraFile(TgobArray*& collection, const std::string& name);
// Writes the collection to a drawing file; false when the file was not written completely.
bool SaveDraFile(TgobArray& collection, const std::string& name);
// Whether the drawing at `name` is no longer the file that was read as `readAs`: another program
// replaced, rewrote or removed it since.
[[nodiscard]] bool replacedSince(const std::string& name, const plat::FileIdentity& readAs);
// Edits that may not go back into `name`, because another program replaced that file after it was
// read: the collection is written to a new file beside it ("name (edits).dra", numbered when that
// exists) and the user is told, through the report sink, that the drawing was left as the other
// program wrote it and where the edits went. The new file's name, or empty when it could not be
// written either (that is reported too).
std::string saveEditsBeside(TgobArray& collection, const std::string& name);
// The box of the file header record (metres). False when the file cannot be opened, is shorter
// than the header's box, or its box is inverted.
bool DraBounds(const std::string& name, double& x1, double& y1, double& x2, double& y2);
// Whether the file holds at least one record whose object type (1, 2, 6, 20, or 54 for an
// attribute record) is in the set. The walk over the record headers stops at a record whose
// length is shorter than a record's code and length or runs past the end of the file.
[[nodiscard]] bool DRAcontains(const std::string& name, const std::bitset<256>& types);
// Outlines of the collection's objects on the view's canvas over a white box: points as circles,
// lines as one polyline through all their parts, polygons with their holes. With a non-empty
// set of states only objects whose state is in it are drawn.
void quickDraw(Tview& view, TgobArray& collection);
void quickDraw(Tview& view, TgobArray& collection, const std::bitset<256>& states);

} // namespace r_Dra
} // namespace qv
