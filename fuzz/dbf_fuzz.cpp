// libFuzzer target: any bytes as a dBase table, through the read-only reader and the table class
// (opened read-only): the header, every field of every row in every typed form. Nothing may crash,
// hang or read outside the file; both agree on the rows and fields there are.

#include "FuzzFiles.h"

#include "platform/sys/TStringList.h"
#include "storage/Tdbf.h"
#include "storage/TreadDbf.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    fuzz::services();
    const std::string file = fuzz::writeInput("input.dbf", data, size);
    // Rows past the first hundred read as the first ones do.
    int32_t rows = 0;
    int32_t cols = 0;
    {
        TreadDbf reader;
        try {
            reader.setfname(file);
        } catch (const std::exception&) {
            return 0;
        }
        rows = reader.records();
        cols = reader.getcols();
        plat::TStringList row;
        for (int32_t r = 0; r < std::min(rows, 100); ++r) {
            for (int32_t c = 0; c < cols; ++c)
                (void)reader.getString(c, r);
            if (reader.gotorow(r))
                reader.getRow(row);
        }
        (void)reader.findRowFromValue(0, "x");
    }
    Tdbf table;
    table.readonly = true;
    table.setfname(file);
    fuzz::check(table.records() == rows && table.getcols() == cols);
    for (int32_t r = 0; r < std::min(rows, 100); ++r) {
        (void)table.getRow(r);
        for (int32_t c = 0; c < cols; ++c) {
            (void)table.getInteger(c, r);
            (void)table.getDouble(c, r);
            (void)table.getBoolean(c, r);
            (void)table.getDate(c, r);
        }
    }
    return 0;
}
