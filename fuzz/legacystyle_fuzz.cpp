// libFuzzer target: any bytes as the older style model's texts: a symbol's text form and a
// style definition's key=value lines. Nothing may crash, hang or grow without bound; once a
// symbol's text was written, reading and writing it again gives the same text (elements that
// hold nothing leave no lines, so the first writing may drop them).

#include "FuzzFiles.h"

#include "platform/sys/TStringList.h"
#include "styles/legacy/Tstyledef.h"
#include "styles/legacy/Tsymbol.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    fuzz::services();
    const std::string_view text = fuzz::bytesOf(data, size);
    {
        r_style::Tsymbol s;
        s.setdef(text);
        r_style::Tsymbol back;
        back.setdef(s.getdef());
        const std::string twice = back.getdef();
        r_style::Tsymbol again;
        again.setdef(twice);
        fuzz::check(again.count() == back.count());
        fuzz::check(again.getdef() == twice);
    }
    {
        r_style::Tstyledef sd;
        sd.storeValues = true;
        sd.storeModifiedValues = true;
        sd.setProperties(text);
        (void)sd.getResolved();
        plat::TStringList catalogue;
        sd.properties(catalogue);
        for (int i = 0; i < sd.thisdef.count(); ++i)
            sd.slideProperty(sd.thisdef.names(i), 50, 50);
    }
    return 0;
}
