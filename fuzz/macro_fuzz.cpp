// libFuzzer target: any bytes as a script or a batch of macro lines. Nothing may crash, hang or
// read outside the bytes; the parser's record must hold only finite numbers, a known number
// must name its command, a nested run must be refused, and the batch splitter must keep every
// non-empty line in order.

#include "navigation/Tmacro.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

void checkRecord(const qv::TmacroRec& r) {
    for (double v : {r.x, r.y, r.lat, r.Long, r.scale, r.minscale, r.factor, r.pan, r.dropin,
                     r.dropout, r.radius, r.ppmm})
        check(std::isfinite(v));
    for (const auto& part : r.xy)
        for (const auto& p : part)
            check(std::isfinite(p.x) && std::isfinite(p.y));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = Tmacro::splitLines(Tmacro::decodeScript(bytes));

    // One command group.
    Tmacro m;
    bool valid = false;
    const int32_t code = m.doMacro(lines, valid);
    check(code == m.mr->command);
    check(!valid || code >= 0);
    if (code >= 0) {
        check(!Tmacro::getMacroName(code).empty());
        check(Tmacro::getMacroCommand(m.commandStr) == code);
    }
    checkRecord(*m.mr);
    check(m.Valid(lines) == (code >= 0));

    // The whole input as a script: each record handed over is whole, and no more commands are
    // handed over than there are lines.
    std::size_t handed = 0;
    m.onMacro = [&](TmacroRec& r) {
        checkRecord(r);
        ++handed;
    };
    const bool ran = m.RunScript(lines);
    check(!lines.empty() || !ran);
    check(handed <= lines.size());
    // A run reached from inside a run is refused.
    m.onMacro = [&](TmacroRec&) {
        Tmacro inner;
        check(!inner.RunScript({"command=exit"}));
    };
    m.RunScript(lines);

    // The batch splitter keeps every non-empty line, in order, each group after the first
    // headed by a lower-case "command=" line.
    const auto groups = Tmacro::splitBatch(lines);
    std::vector<std::string> joined;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        check(!groups[g].empty());
        if (g > 0)
            check(groups[g].front().rfind("command=", 0) == 0);
        for (const std::string& line : groups[g])
            joined.push_back(line);
    }
    std::vector<std::string> nonEmpty;
    for (const std::string& line : lines)
        if (!line.empty())
            nonEmpty.push_back(line);
    check(joined == nonEmpty);
    for (const auto& group : groups) {
        bool groupValid = false;
        m.doMacro(group, groupValid);
        checkRecord(*m.mr);
    }

    // The same text as the comma-separated lines of another program (no file of that name).
    if (bytes.find('/') == std::string::npos) {
        const auto batch = Tmacro::batchLines(bytes);
        for (const auto& group : Tmacro::splitBatch(batch)) {
            bool groupValid = false;
            m.doMacro(group, groupValid);
            checkRecord(*m.mr);
        }
    }
    return 0;
}
