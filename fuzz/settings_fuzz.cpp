// libFuzzer target: the first byte picks the small settings file the rest is. 0: the gazetteer
// file, read, saved and read again; 1 and 2: a gazetteer file and a CSV file imported as
// gazetteers; 3 and 4: markers from a CSV file and a location file, saved and read again; 5: a
// shortcuts file, saved and read again; 6: the pick lists file; 7: the custom tokens file; 8: the
// custom datums and ellipsoids, every datum then converting a point. Nothing may crash or hang; a
// file read and written is written the same way when read again, and a datum conversion gives
// finite coordinates.

#include "FuzzFiles.h"

#include "coords/Tdatums.h"
#include "data/TpickListMan.h"
#include "navigation/Tgaz.h"
#include "navigation/TshortMan.h"
#include "page/TtokenMan.h"
#include "platform/sys/Report.h"
#include "platform/sys/TStringList.h"
#include "view/Tmarkers.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Reads in binary so that line endings count in the comparison. A file that cannot be opened gives
// an empty string, so two missing files would compare equal; callers therefore confirm each save
// before comparing.
std::string fileBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Arbitrary input need not be in the form the writer produces, so its own bytes are not compared.
// The input is loaded and saved as first, first is loaded and saved as second, and those two must
// match byte for byte.
void gazetteers(const std::string& file) {
    using namespace qv;
    Tgaz gaz;
    gaz.loadfromFile(file);
    const std::string first = fuzz::folder() + "first.gaz";
    const std::string second = fuzz::folder() + "second.gaz";
    // The names are the same on each run, so a file left by an earlier input could pass for this
    // run's output. The error_code overload keeps a failed removal from throwing.
    std::error_code ec;
    std::filesystem::remove(first, ec);
    std::filesystem::remove(second, ec);
    if (!gaz.savetoFile(first))
        return;
    Tgaz back;
    back.loadfromFile(first);
    fuzz::check(back.count() == gaz.count());
    fuzz::check(back.savetoFile(second));
    fuzz::check(fileBytes(second) == fileBytes(first));
}

void markers(const std::string& file) {
    using namespace qv;
    Tmarkers m;
    if (!m.load(file))
        return;
    const std::string saved = fuzz::folder() + "saved.csv";
    if (!m.saveAs(saved))
        return;
    Tmarkers back;
    fuzz::check(back.load(saved));
    fuzz::check(back.count() == m.count());
}

void shortcuts(const std::string& file) {
    using namespace qv;
    plat::TStringList list;
    TshortMan man;
    // The manager works on a list owned here; declaring the list first means it is destroyed after
    // the manager that points to it.
    man.shortCuts = &list;
    if (!man.LoadFromFile(file, false))
        return;
    const std::string first = fuzz::folder() + "first.shortcuts";
    const std::string second = fuzz::folder() + "second.shortcuts";
    fuzz::check(man.SaveAs(first));
    plat::TStringList backList;
    TshortMan back;
    back.shortCuts = &backList;
    fuzz::check(back.LoadFromFile(first, false));
    fuzz::check(backList.count() == list.count());
    fuzz::check(back.SaveAs(second));
    fuzz::check(fileBytes(second) == fileBytes(first));
}

void pickLists(const std::string& file) {
    using namespace qv;
    const std::string first = fuzz::folder() + "first.txt";
    const std::string second = fuzz::folder() + "second.txt";
    std::error_code ec;
    std::filesystem::remove(first, ec);
    std::filesystem::remove(second, ec);
    {
        TpickListMan lists(file);
        // Redirects the save away from the input file. The flag is set by hand because nothing
        // here edits the lists.
        lists.fname = first;
        lists.changed = true;
        if (!lists.save())
            return;
    }
    TpickListMan back(first);
    back.fname = second;
    back.changed = true;
    fuzz::check(back.save());
    fuzz::check(fileBytes(second) == fileBytes(first));
}

void tokens(const std::string& file) {
    using namespace qv;
    const std::string saved = fuzz::folder() + "saved.tokens";
    std::error_code ec;
    // Works on a copy because the tokens are saved back to the file they were loaded from.
    std::filesystem::copy_file(file, saved, std::filesystem::copy_options::overwrite_existing, ec);
    fuzz::check(!ec);
    std::string first;
    {
        TtokenMan man(saved, false);
        (void)man.getSys();
        (void)man.detoken("<scale> <project title> <<x>>");
        if (!man.saveSystemTokens())
            return;
        // The second save overwrites this same file, so the first result has to be held in memory.
        first = fileBytes(saved);
    }
    TtokenMan back(saved, false);
    fuzz::check(back.saveSystemTokens());
    fuzz::check(fileBytes(saved) == first);
}

void datums(const uint8_t* data, std::size_t size) {
    using namespace qv;
    const std::string folder = fuzz::freshFolder("datums");
    for (const char* name : {"custom datums.txt", "custom ellipsoids.txt"}) {
        // The stream closes at the end of each pass, so both files are complete before the table
        // reads the folder. Both get the same bytes.
        std::ofstream out(folder + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Tdatums table(folder);
    fuzz::check(table.wgs84 != nullptr);
    for (int i = 0; i < table.datums.count(); ++i) {
        const Tdatum* d = table.datum(i);
        if (d == nullptr)
            continue;
        // Each datum starts from the same point, and the way back starts from the result of the
        // way out. Return values are ignored, so even a failed conversion must leave finite
        // numbers; returning to -2.5, 54 is not required.
        double lon = -2.5, lat = 54.0;
        (void)table.transformdegrees(*d, *table.wgs84, lon, lat);
        fuzz::check(std::isfinite(lon) && std::isfinite(lat));
        (void)table.transformdegrees(*table.wgs84, *d, lon, lat);
        fuzz::check(std::isfinite(lon) && std::isfinite(lat));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    if (size == 0)
        return 0;
    fuzz::services();
    plat::setReportSink([](plat::ReportKind, const std::string&) {});
    // A one-byte input leaves n at 0 and this pointer one past the end, so it must not be read
    // without checking n.
    const uint8_t* rest = data + 1;
    const std::size_t n = size - 1;
    // The remainder runs from 0 to 8, so only 8 reaches the default: a first byte of 16 gives 7,
    // the tokens, and 17 gives 8, the datums.
    switch (data[0] % 9) {
    case 0:
        gazetteers(fuzz::writeInput("input.gaz", rest, n));
        break;
    case 1: {
        Tgaz gaz;
        gaz.importGaz(fuzz::writeInput("input.gaz", rest, n), -10);
        break;
    }
    case 2: {
        Tgaz gaz;
        gaz.importGaz(fuzz::writeInput("input.csv", rest, n), -10);
        break;
    }
    case 3:
        markers(fuzz::writeInput("input.csv", rest, n));
        break;
    case 4:
        markers(fuzz::writeInput("input.loc", rest, n));
        break;
    case 5:
        shortcuts(fuzz::writeInput("input.shortcuts", rest, n));
        break;
    case 6:
        pickLists(fuzz::writeInput("input.txt", rest, n));
        break;
    case 7:
        tokens(fuzz::writeInput("input.tokens", rest, n));
        break;
    default:
        datums(rest, n);
        break;
    }
    // The helpers return here even when they give up early, so the silent sink does not outlast
    // the run.
    plat::setReportSink(nullptr);
    return 0;
}
