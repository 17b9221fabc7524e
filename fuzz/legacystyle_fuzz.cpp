// libFuzzer target: any bytes as the older style model's texts: a symbol's text form, a style
// definition's key=value lines, a style-set file and a style list file. Nothing may crash, hang or
// grow without bound; once a symbol's text was written, reading and writing it again gives the
// same text (elements that hold nothing leave no lines, so the first writing may drop them); a
// style set written as lines reads back with as many entries, and a style list that was read is
// written and read again with as many rows; a colour range text, once written, reads and writes
// again unchanged, and its values are asked for without fault.

#include "FuzzFiles.h"

#include "foundation/TQVini.h"
#include "platform/sys/TStringList.h"
#include "styles/TstyleMan.h"
#include "styles/legacy/TcolourRange.h"
#include "styles/legacy/Tstyledef.h"
#include "styles/legacy/Tstylesetrec.h"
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
    {
        // The bytes as a style-set file: every entry resolved, a selection, written as lines
        // and read back.
        const std::string file = fuzz::writeInput("input.QVstyles", data, size);
        r_style::Tstylesetrec set(file);
        r_style::Tstyledef def;
        for (int32_t i = 0; i < set.getcount() && i < 200; ++i)
            (void)set.getStyleDef(def, i, nullptr);
        r_style::TobTypes all;
        all.set();
        (void)set.select(all, true, true, true, false, "*a", "*");
        plat::TStringList lines;
        set.savetolist(lines);
        bool headerLike = false;
        for (int32_t i = 0; i < set.getcount(); ++i)
            headerLike = headerLike || set.getrec(i)->uid.starts_with('[');
        TQVini ini(lines);
        r_style::Tstylesetrec back(&ini, true);
        fuzz::check(headerLike || back.getcount() == set.getcount());
        set.clear(); // not written back over the input
    }
    {
        // The bytes as a style list.
        const std::string file = fuzz::writeInput("input.csv", data, size);
        r_style::Tstylesetrec set(static_cast<TQVini*>(nullptr));
        if (TstyleMan::ensure().importStyles(file, set)) {
            const std::string out = fuzz::folder() + "output.csv";
            fuzz::check(TstyleMan::ensure().ExportStyles(set, out));
            r_style::Tstylesetrec again(static_cast<TQVini*>(nullptr));
            fuzz::check(TstyleMan::ensure().importStyles(out, again) || set.getcount() == 0);
            fuzz::check(again.getcount() == set.getcount());
        }
    }
    {
        r_style::TcolourRange r;
        r.setdef(text);
        for (const double v : {-1e9, -1.0, 0.0, 0.5, 50.0, 1e9}) {
            (void)r.getColour(v);
            (void)r.getSize(v);
            (void)r.getStyle(v);
        }
        if (r.getcount() > 0)
            r.insert(0);
        r_style::TcolourRange back;
        back.setdef(r.getdef());
        const std::string twice = back.getdef();
        r_style::TcolourRange again;
        again.setdef(twice);
        fuzz::check(again.getdef() == twice);
    }
    return 0;
}
