/*
 * Gathers the EPSG codes a user can pick from and shows them in a pop-up list. table merges the
 * named projections with the definition files of a folder, and the caller passes its result to
 * execute, which turns the picked row back into a code. The current code lives in code_, which
 * marks the starting row and changes only on a valid pick.
 */
#include "project/TepsgPopup.h"

#include "controls/TPopList2.h"
#include "controls/TlistBox.h"
#include "coords/r_coords.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

namespace qv {

namespace {

// The first quoted text of a definition file; empty when there is none in its first 4 KB.
std::string definitionName(const std::filesystem::path& file) {
    // One mebibyte, 1048576 bytes; a larger file is refused before it is opened.
    constexpr std::uintmax_t kLargest = 1 << 20;
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec || size > kLargest)
        return {};
    std::ifstream in(file, std::ios::binary);
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A file shorter than 4096 bytes ends the read early, so the buffer is cut to what arrived,
    // which is nothing when the file could not be opened.
    head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    const auto open = head.find('"');
    if (open == std::string::npos)
        return {};
    const auto close = head.find('"', open + 1);
    if (close == std::string::npos)
        return {};
    // For PROJCS["UTM 30N" the quotes are at 7 and 15, so 7 characters from position 8 give UTM
    // 30N.
    return head.substr(open + 1, close - open - 1);
}

} // namespace

std::vector<TepsgEntry> TepsgPopup::table(const std::string& folder) {
    // The map keeps the codes ascending and unique. emplace never replaces an entry, so a named
    // projection wins over a file with the same code.
    std::map<int32_t, std::string> codes;
    for (const TprojName& p : projNames())
        if (p.epsg > 0 && p.code != 10000)
            codes.emplace(p.epsg, p.name);
    std::error_code ec;
    if (!folder.empty())
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec)) {
            const std::filesystem::path& file = it->path();
            if (file.extension() != ".prj" || !it->is_regular_file(ec))
                continue;
            const std::string stem = file.stem().string();
            int32_t code = 0;
            const auto [at, why] = std::from_chars(stem.data(), stem.data() + stem.size(), code);
            // The number must use up the whole stem: "27700" passes, while "27700a" stops early
            // and is skipped. Testing for a known code here saves opening its file.
            if (why != std::errc() || at != stem.data() + stem.size() || code < 1 || code > 99999 ||
                codes.count(code))
                continue;
            std::string name = definitionName(file);
            if (!name.empty())
                codes.emplace(code, std::move(name));
        }
    std::vector<TepsgEntry> out;
    for (const auto& [code, name] : codes)
        out.push_back({code, name});
    return out;
}

bool TepsgPopup::execute(const std::vector<TepsgEntry>& entries, int32_t x, int32_t y) {
    if (entries.empty())
        return false;
    TPopList2 pop(x, y);
    pop.caption = "EPSG projection";
    // Stays -1 when code_ is not among the entries, and then no row is preselected.
    int32_t current = -1;
    for (size_t i = 0; i < entries.size(); ++i) {
        const TepsgEntry& e = entries[i];
        pop.lb->add("EPSG " + std::to_string(e.code) + ": " + e.name, static_cast<int32_t>(i));
        if (e.code == code_)
            current = static_cast<int32_t>(i);
    }
    if (current >= 0) {
        pop.lb->setItemIndex(current);
        pop.lb->setTopIndex(current);
    }
    if (!pop.execute())
        return false;
    // The row number is used as an index into entries, so the rows must stay in the order they
    // were added.
    const int32_t chosen = pop.lb->itemIndex();
    if (chosen < 0 || static_cast<size_t>(chosen) >= entries.size())
        return false;
    code_ = entries[static_cast<size_t>(chosen)].code;
    return true;
}

} // namespace qv
