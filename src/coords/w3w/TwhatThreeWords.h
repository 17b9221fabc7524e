#pragma once

#include "objects/Twhat3words.h"

#include <functional>
#include <string>

namespace qv {

// The three-word address service over its web interface: one HTTPS GET per lookup, its JSON
// reply read by a small scanner of its own. The key and the service's address come from the
// settings ([settings] "w3w key", "w3w address"); without a key no request is made.
//
// Words and key are percent-encoded in the request ("." kept), so that blanks, "&" or "///"
// typed with an address reach the service as text and cannot add keys to the request.
class TwhatThreeWords : public Twhat3words {
public:
    // Reads the key and the address from the settings.
    TwhatThreeWords();

    static constexpr const char* kDefaultAddress = "https://api.what3words.com";

    std::string key;
    std::string address;
    // The request that answers a path (the HTTPS request of the web subsystem by default).
    std::function<std::string(const std::string& server, const std::string& path)> request;

    [[nodiscard]] bool getCoords(const std::string& words, double& lon, double& lat) override;
    // The same, also giving the nearest place the reply names.
    [[nodiscard]] bool getCoords(const std::string& words, double& lon, double& lat,
                                 std::string& nearestPlace);
    [[nodiscard]] std::string getThreeWords(double lon, double lat) override;

    // The next member of a reply text at `separator` outside strings and braces, taken off the
    // front of the text.
    [[nodiscard]] static std::string getNext(std::string& text, char separator);
};

namespace r_what3words {
// The part of a text between its first "{" and its last "}"; the text unchanged when it has no
// such pair.
void extractBrackets(std::string& text);
// Installs the service's factory for the layers below.
void install();
} // namespace r_what3words

} // namespace qv
