// libFuzzer target: any bytes as a workbook: unpacked into its work folder (within the unpacking
// limits), its sheets listed, each loaded into the work database and its cells read. Nothing may
// crash or hang; the work folder goes with the reader.

#include "FuzzFiles.h"

#include "platform/sys/TStringList.h"
#include "storage/Tcolumns.h"
#include "storage/TxlsxRead.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    fuzz::services();
    const std::string file = fuzz::writeInput("input.xlsx", data, size);
    std::string work;
    try {
        TxlsxRead book(file);
        work = book.workFolder();
        const plat::TStringList& sheets = book.sheets();
        for (int32_t s = 0; s < std::min(sheets.count(), 4); ++s) {
            book.setSheet(sheets[s]);
            for (int32_t r = 0; r < std::min(book.records(), 50); ++r)
                for (int32_t c = 0; c < std::min(book.columns().getcount(), 50); ++c)
                    (void)book.getItem(c, r);
        }
    } catch (const std::exception&) {
        // A workbook that cannot be read is refused.
    }
    std::error_code ec;
    fuzz::check(work.empty() || !std::filesystem::exists(work, ec));
    return 0;
}
