/*
 * Loads a GML file into an object collection and can save that as a drawing file. read() turns
 * standard exceptions into a message; convertFile() reads into a temporary collection first, so a
 * failed read never reaches the saving step.
 */
#include "formats/r_gmlImport.h"

#include "formats/Tgml2.h"
#include "formats/r_vectors.h"
#include "objects/TgobArray.h"
#include "platform/sys/TStringList.h"

#include <exception>

namespace qv::r_gmlImport {

bool read(const std::string& gmlName, TgobArray& into, std::string& error) {
    try {
        Tgml2 reader(gmlName);
        Tgml2::Taken taken = reader.releaseGandFeatures();
        if (!taken.fg || taken.fg->count() == 0) {
            error = "no objects could be read from the GML file " + gmlName;
            return false;
        }
        // Reached only with at least one object, so a file without objects leaves the caller's
        // collection as it was.
        r_formats::takeOver(*taken.fg, into);
        error.clear();
        return true;
    } catch (const std::exception& e) {
        error = "the GML file cannot be read: " + std::string(e.what());
        return false;
    }
}

bool convertFile(const std::string& gmlName, const std::string& draName) {
    TgobArray collection;
    std::string error;
    if (!read(gmlName, collection, error)) {
        r_formats::lasterror = error;
        return false;
    }
    return r_vecUtil::saveConverted(collection, draName);
}

} // namespace qv::r_gmlImport
