#pragma once

#include "foundation/TqvObject.h"
#include "page/TclickTokens.h"
#include "platform/base/Delegate.h"
#include "platform/sys/TStringList.h"

#include <string>

namespace qv {

// The token manager as far as the project and the click choice use it: the project's name and
// notes, and its tokens (lines of a name, "=" and a value). System and custom tokens are not
// built yet.
class TtokenMan : public TqvObject, public TclickTokens {
public:
    QV_CLASS_NAMES(TtokenMan, "r_tokens")

    // `fileName` names the system tokens file, which is not read yet.
    TtokenMan(const std::string& fileName, bool ukServices);

    // Whether a token name is known: a project token (letter case ignored).
    [[nodiscard]] bool tokenExists(const std::string& name) const override;
    // The token's value; empty for an unknown name.
    [[nodiscard]] std::string getToken(const std::string& name) const override;

    std::string fileName;
    bool ukServices = false;
    std::string projectName;
    std::string projectNotes;
    plat::TStringList projectTokens;
    // The name of the place the view shows, for a location token; onNeedLocation asks for it to
    // be brought up to date.
    std::string namedLocation;
    plat::TNotifyEvent onNeedLocation;

private:
    [[nodiscard]] int indexOfToken(const std::string& name) const;
};

// The one token manager; nullptr until the start-up makes it.
extern TtokenMan* tokenman;

} // namespace qv
