// libFuzzer target: any bytes as the page sections of a settings file, loaded into a page and
// into a panel of another page, and as a page of an earlier version. Nothing may crash or hang;
// once saved and read back, a page must save to the same number of lines again.

#include "FuzzFiles.h"

#include "foundation/TQVini.h"
#include "page/Tfurniture.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    fuzz::services();
    const TQVini ini(std::vector<uint8_t>(data, data + size));
    Tfurniture f;
    f.LoadFromIni(ini);
    TStringList first;
    f.SaveToList(*f.root, first);
    {
        Tfurniture back;
        back.LoadFromIni(TQVini(first));
        TStringList second;
        back.SaveToList(*back.root, second);
        Tfurniture again;
        again.LoadFromIni(TQVini(second));
        TStringList third;
        again.SaveToList(*again.root, third);
        fuzz::check(third.count() == second.count());
    }
    Tpageitem& group = *f.root->getItem(f.root->add(piPanel));
    f.LoadFromIni(group, ini);
    f.checkParents();
    f.snapGrid = 5;
    f.Updatesnap();
    const std::string file = fuzz::writeInput("input.geo", data, size);
    Tfurniture old;
    (void)old.LoadFromV4(file);
    return 0;
}
