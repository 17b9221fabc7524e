// libFuzzer target: any bytes as a drawing file, through every drawing reader: the indexed lazy
// reader (every object read, then copied whole), the fast reader, the geometry reader, the
// settings reader and the header and record walks. Nothing may crash, hang or read outside the
// file; a drawing the lazy reader read whole must write and read back again.

#include "FuzzFiles.h"

#include "objects/TfastDra.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TreadDra2.h"
#include "objects/TreadDraIni.h"
#include "objects/TveryFastDra.h"
#include "objects/TwriteDra.h"
#include "objects/r_Dra.h"
#include "objects/r_DraFile.h"
#include "symbols/TcustomSymbols.h"

#include <bitset>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    fuzz::services();
    // A library of its own for every input, so that no symbol lent by one input outlives it.
    r_Dra::setCustomSymbols(nullptr);
    const std::string file = fuzz::writeInput("input.dra", data, size);

    bool whole = false;
    TgobArray copy;
    {
        TreadDra2 reader;
        if (reader.Open(file)) {
            for (int32_t i = 0; i < reader.getcnt(); ++i)
                (void)reader.getOb(i);
            (void)reader.inView(0, -1e9, -1e9, 1e9, 1e9);
            whole = !reader.damaged();
            if (whole)
                reader.copyTo(copy);
        }
        // Nothing was edited: the reader must leave the file as it is when it goes.
        reader.g->setChanged(false);
    }
    if (whole) {
        const std::string again = fuzz::folder() + "again.dra";
        // An object whose record decoded to no drawable shape is left out when written.
        int32_t writable = 0;
        for (int32_t i = 0; i < copy.getcount(); ++i) {
            const Tgob* gob = copy.getItem(i);
            writable += gob && !gob->xy.empty() && draWritable(*gob) ? 1 : 0;
        }
        TwriteDra writer;
        fuzz::check(writer.write(copy, again));
        TreadDra2 back;
        fuzz::check(back.Open(again) && !back.damaged());
        fuzz::check(back.getcnt() == writable);
        back.g->setChanged(false);
    }
    {
        TfastDra fast;
        if (fast.Open(file)) {
            Tgob gob;
            while (fast.getNext(gob))
                ;
            fast.returnToStart();
            while (fast.getNext(gob, 0, -1e9, -1e9, 1e9, 1e9, {1, 2}, {0, 20001}))
                ;
        }
    }
    {
        TveryFastDra geometry(file);
        while (geometry.getnext())
            ;
    }
    {
        TreadDraIni settings;
        settings.setname(file);
    }
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    (void)r_Dra::DraBounds(file, x1, y1, x2, y2);
    (void)r_Dra::DRAcontains(file, std::bitset<256>().set(1).set(54));
    r_Dra::setCustomSymbols(nullptr);
    return 0;
}
