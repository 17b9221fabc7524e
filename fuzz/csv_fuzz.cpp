// libFuzzer target: any bytes as a comma-separated file: split record by record, read as an
// attribute table (types inferred, rows loaded into its dBase copy) and imported as point
// objects. Nothing may crash or hang; a file our writer wrote from the table must read back with
// no row lost (its header line may read as a row when every value is text).

#include "FuzzFiles.h"

#include "objects/TgobArray.h"
#include "objects/r_csv.h"
#include "storage/Tdbf.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    fuzz::services();
    const std::string text = r_csv::decodeText(std::string(fuzz::bytesOf(data, size)));
    std::vector<std::string> fields;
    std::size_t records = 0;
    for (std::size_t pos = 0; pos < text.size(); ++records) {
        const std::size_t before = pos;
        (void)r_csv::nextRecord(text, pos, fields);
        fuzz::check(pos > before);
    }
    const std::string file = fuzz::writeInput("input.csv", data, size);
    try {
        Tcsv table;
        table.setname(file);
        const std::string again = fuzz::folder() + "again.csv";
        if (table.dbf() && !table.cut && table.SaveAs(again)) {
            const int32_t rows = table.dbf()->records();
            Tcsv back;
            back.setname(again);
            fuzz::check(back.dbf() && back.dbf()->records() >= rows);
        }
    } catch (const std::exception&) {
        // A file without lines, or one whose table cannot be made, is refused.
    }
    try {
        TgobArray g;
        TGobCsv import(&g);
        import.setname(file);
        (void)import.doImport();
        import.setFirst(false);
        (void)import.doImport();
    } catch (const std::exception&) {
    }
    return 0;
}
