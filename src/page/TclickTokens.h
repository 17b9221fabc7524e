#pragma once

#include <string>

namespace qv {

// The token manager as a layer's click choice asks it: system, custom and project tokens.
class TclickTokens {
public:
    virtual ~TclickTokens() = default;
    [[nodiscard]] virtual bool tokenExists(const std::string& name) const = 0;
    [[nodiscard]] virtual std::string getToken(const std::string& name) const = 0;
};

} // namespace qv
