#pragma once

#include "foundation/Tos.h"
#include "foundation/r_base.h"

#include <memory>
#include <string>

namespace qv::test {

// The user's number format set to "," for decimals and "." for thousands while the object lives
// (with a services object of its own when there is none), as a continental user has it.
class TcommaNumbers {
public:
    TcommaNumbers() {
        if (qv::os == nullptr) {
            own_ = std::make_unique<Tos>();
            qv::os = own_.get();
        }
        decimals_ = qv::os->decimalseparator;
        thousands_ = qv::os->thousandseparator;
        qv::os->decimalseparator = ",";
        qv::os->thousandseparator = ".";
    }
    ~TcommaNumbers() {
        qv::os->decimalseparator = decimals_;
        qv::os->thousandseparator = thousands_;
        if (own_)
            qv::os = nullptr;
    }
    TcommaNumbers(const TcommaNumbers&) = delete;
    TcommaNumbers& operator=(const TcommaNumbers&) = delete;

private:
    std::unique_ptr<Tos> own_;
    std::string decimals_;
    std::string thousands_;
};

} // namespace qv::test
