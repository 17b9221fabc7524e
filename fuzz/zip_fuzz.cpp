// libFuzzer target: any bytes as a zip archive, unpacked into a fresh folder within small limits.
// Nothing may crash or hang, nothing may be written outside the folder, and what is written stays
// within the limits.

#include "FuzzFiles.h"

#include "foundation/Tzip.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    fuzz::services();
    const std::string archive = fuzz::writeInput("input.zip", data, size);
    const std::string outside = fuzz::freshFolder("outside");
    const std::string target = fuzz::freshFolder("outside/target");
    Tzip zip;
    zip.limits.maxEntryBytes = 1 << 20;
    zip.limits.maxTotalBytes = 2 << 20;
    zip.limits.ratioFloor = 1 << 16;
    (void)zip.unzip(archive, target);
    uint64_t written = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(outside, ec)) {
        if (e.is_regular_file(ec))
            written += e.file_size(ec);
        // Only the target folder itself lies beside what the archive may write.
        fuzz::check(e.path().string().rfind(target, 0) == 0 || e.path().string() + "/" == target);
    }
    fuzz::check(written <= zip.limits.maxTotalBytes);
    return 0;
}
