#pragma once

#include <string>

namespace qv {

class TgobArray;

// A GML file of the national products (Open Map Local, VectorMap Local, MasterMap topography) or
// plain GML, read by the importer its opening tags call for, for the places where a person opens
// one: the file picker's preview and a layer, which draws the drawing file made beside it.
namespace r_gmlImport {

// The file's objects and columns into `into` (which loses what it held). False, with the reason
// in `error`, for a file that cannot be read or holds no object.
bool read(const std::string& gmlName, TgobArray& into, std::string& error);
// Reads the file and saves its objects as a drawing file; an existing drawing is replaced only by
// a complete one. False, with the reason in r_formats::lasterror, when nothing was written.
bool convertFile(const std::string& gmlName, const std::string& draName);

} // namespace r_gmlImport

} // namespace qv
