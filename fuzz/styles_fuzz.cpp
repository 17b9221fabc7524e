// libFuzzer target: any bytes as a style set in each form the program reads (a version-5 style
// file, a version-4 style file, a project of either version, a comma-separated list, an open
// settings file) and as a custom symbol library. Nothing may crash, hang or grow without bound;
// a set that was read must write again as a version-5 file that reads back with as many styles.

#include "FuzzFiles.h"

#include "foundation/TQVini.h"
#include "objects/r_Dra.h"
#include "styles/TmicroLibrary.h"
#include "symbols/TcustomSymbols.h"
#include "symbols/TsymbolElements.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    fuzz::services();
    r_Dra::setCustomSymbols(TcustomSymbols::createEmpty());
    for (const char* name : {"input.styles", "input.QVstyles", "input.geo", "input.csv"}) {
        const std::string file = fuzz::writeInput(name, data, size);
        TmicroLibrary lib(file);
        const std::string again = fuzz::folder() + "again.styles";
        if (lib.savetofile(again)) {
            TmicroLibrary back(again);
            fuzz::check(back.getcount() == lib.getcount());
        }
    }
    {
        TQVini ini(std::vector<uint8_t>(data, data + size));
        TmicroLibrary lib;
        lib.loadFromIni(ini);
    }
    {
        const std::string file = fuzz::writeInput("input.symbols", data, size);
        TcustomSymbols symbols(file);
        symbols.readonly = true;
        for (int32_t i = 0; i < symbols.getcount(); ++i)
            if (TsymbolElements* sy = symbols.getItem(i))
                (void)sy->getdef();
    }
    r_Dra::setCustomSymbols(nullptr);
    return 0;
}
