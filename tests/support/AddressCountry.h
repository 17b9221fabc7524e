#pragma once

#include "support/Programs.h"

#include <cstdlib>
#include <string>

namespace qv::test {

// The country of the C library's address category for this process and the programs it starts:
// the United Kingdom through an en_GB.UTF-8 locale made in the test's folder (glibc finds it
// through LOCPATH), or none. With `wholeLocale` the locale is also LANG, as a British user's
// desktop sets it.
class AddressCountry {
public:
    AddressCountry(const std::string& folder, bool uk, bool wholeLocale = false)
        : whole_(uk && wholeLocale) {
        // LC_ALL would override the category.
        if (const char* all = std::getenv("LC_ALL")) {
            all_ = all;
            unsetenv("LC_ALL");
        }
        if (uk) {
            ok_ = runProgram({"localedef", "-i", "en_GB", "-f", "UTF-8", folder + "en_GB.UTF-8"},
                             folder + "localedef.log") == 0;
            setenv("LOCPATH", folder.c_str(), 1);
        }
        if (whole_)
            setenv("LANG", "en_GB.UTF-8", 1);
        setenv("LC_ADDRESS", uk ? "en_GB.UTF-8" : "C", 1);
    }
    ~AddressCountry() {
        unsetenv("LC_ADDRESS");
        if (whole_)
            unsetenv("LANG");
        unsetenv("LOCPATH");
        if (!all_.empty())
            setenv("LC_ALL", all_.c_str(), 1);
    }
    AddressCountry(const AddressCountry&) = delete;
    AddressCountry& operator=(const AddressCountry&) = delete;
    [[nodiscard]] bool ok() const { return ok_; }

private:
    bool ok_ = true;
    bool whole_ = false;
    std::string all_;
};

} // namespace qv::test
