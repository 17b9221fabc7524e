#pragma once

#include <string>

namespace qv {

// The token manager as a layer's click choice asks it: system, custom and project tokens.
class TclickTokens {
public:
    virtual ~TclickTokens() = default;
    [[nodiscard]] virtual bool tokenExists(const std::string& name) const = 0;
    // Not const: a token may ask its source to bring the value up to date first.
    [[nodiscard]] virtual std::string getToken(const std::string& name) = 0;
};

} // namespace qv
