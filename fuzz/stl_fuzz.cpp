// libFuzzer target: any bytes as a version-3 style file: every record read and converted into
// the lines of a version-4 style set, and the conversion read as a style set. Nothing may crash,
// hang or read outside the file.

#include "FuzzFiles.h"

#include "styles/TmicroLibrary.h"
#include "styles/Tstl.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    fuzz::services();
    const std::string file = fuzz::writeInput("input.stl", data, size);
    Tstl stl;
    stl.fontFactor = [](const std::string&) { return 1.0; };
    stl.setSource(file);
    std::string text;
    for (int32_t i = 0; i < stl.getcount(); ++i) {
        (void)stl.getname(i);
        fuzz::check(stl.getStyle(i));
        for (const int32_t type : {1, 2, 6, 20})
            stl.apply(text, type, i);
    }
    fuzz::check(!stl.getStyle(stl.getcount()));
    // The whole import, through the converter and the version-4 reader.
    TmicroLibrary lib;
    (void)lib.loadfrom3(file);
    return 0;
}
