/*
 * Converts a word-processor document to RTF by running an external converter in a temporary work
 * folder, then copies the result to the target. Each failure returns false with a reason; a
 * converter that can't be found or started is also reported through yo. The target is written only
 * after a non-empty result has been read.
 */
#include "controls/r_Word.h"

#include "bitmap/r_office.h"
#include "foundation/r_base.h"
#include "foundation/r_base_boxes.h"
#include "platform/sys/FileIO.h"

#include <cstdint>
#include <optional>

namespace qv {

namespace r_Word {
// Looked up on the path at each call, so a change takes effect with the next conversion.
std::string converter = "soffice";
int32_t timeoutSeconds = 120;
} // namespace r_Word

bool doc2rtf(const std::string& source, const std::string& target, std::string* error) {
    const auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    const std::string program = r_office::findOnPath(r_Word::converter);
    if (program.empty()) {
        r_base::yo("Could not start MS Word");
        return fail("Could not start MS Word");
    }
    const std::string work = r_office::makeWorkFolder("qv-doc2rtf");
    if (work.empty())
        return fail("cannot make a temporary folder");
    // Each conversion has its own profile, so that running windows never share one.
    std::string why;
    // Tells a converter that never ran from one that ran without a result, as produced alone
    // can't.
    bool started = false;
    const std::string produced =
        r_office::convert(program, r_Word::timeoutSeconds, source, "rtf", work + "/out",
                          work + "/profile", "", why, &started);
    if (!started) {
        r_office::removeTree(work);
        r_base::yo("Could not start MS Word");
        return fail("Could not start MS Word");
    }
    const std::optional<std::string> bytes =
        produced.empty() ? std::nullopt : plat::readWholeFile(produced);
    // The result is already in memory, so the folder can go before the checks, and no return below
    // leaves it behind.
    r_office::removeTree(work);
    if (!bytes || bytes->empty())
        return fail(produced.empty() && why.find("too long") != std::string::npos
                        ? "the conversion took too long"
                        : "the converter produced no RTF from " + source);
    std::string err;
    if (!plat::writeFileAtomic(target, *bytes, &err))
        return fail("cannot write " + target + ": " + err);
    return true;
}

} // namespace qv
