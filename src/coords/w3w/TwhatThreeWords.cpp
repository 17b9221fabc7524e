/*
 * Turns three-word addresses into coordinates and back by building a request path, handing it to
 * the request function and picking members out of the JSON reply. Both lookups strip the outer
 * braces with inner, then take members off the front with getNext until the wanted one turns up.
 * An empty key or an empty reply ends a lookup as a failure.
 */
#include "coords/w3w/TwhatThreeWords.h"

#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "web/Thttp.h"

#include <memory>

namespace qv {

namespace {

std::string encode(const std::string& text) {
    return r_Http::encodeValue(text);
}

// The value of a quoted member text without its first and last characters (its quotes); empty
// when there are fewer than two.
std::string unquoted(const std::string& text) {
    std::size_t a = 0;
    std::size_t b = text.size();
    while (a < b && text[a] == ' ')
        ++a;
    while (b > a && text[b - 1] == ' ')
        --b;
    return b - a >= 2 ? text.substr(a + 1, b - a - 2) : std::string();
}

// The reply without its enclosing braces (its first and last characters).
std::string inner(const std::string& body) {
    return body.size() >= 2 ? body.substr(1, body.size() - 2) : std::string();
}

} // namespace

TwhatThreeWords::TwhatThreeWords()
    : request([](const std::string& server, const std::string& path) {
          return r_Http::getRequest(server, path);
      }) {
    TQVini& s = r_base::settings();
    key = s.readString("settings", "w3w key", "");
    address = s.readString("settings", "w3w address", kDefaultAddress);
    // A setting that is present but empty also falls back on the default address.
    if (address.empty())
        address = kDefaultAddress;
}

// Commas inside an object do not split: "a":1,"b":{"c":2,"d":3} yields "a":1 and then the whole of
// "b":{"c":2,"d":3}. The separator is dropped. Without one the whole text is returned and the
// source emptied, so loops over it end.
std::string TwhatThreeWords::getNext(std::string& text, char separator) {
    std::string member;
    bool inString = false;
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"')
            inString = !inString;
        else if (c == '{')
            ++depth;
        else if (c == '}')
            --depth;
        else if (c == separator && !inString && depth == 0) {
            text.erase(0, i + 1);
            return member;
        }
        member.push_back(c);
    }
    text.clear();
    return member;
}

bool TwhatThreeWords::getCoords(const std::string& words, double& lon, double& lat) {
    std::string place;
    return getCoords(words, lon, lat, place);
}

// lon and lat are written only on success. nearestPlace is filled only if it precedes the
// coordinates in the reply, since the scan stops there.
bool TwhatThreeWords::getCoords(const std::string& words, double& lon, double& lat,
                                std::string& nearestPlace) {
    if (key.empty())
        return false;
    nearestPlace.clear();
    const std::string body = request(address, "v3/convert-to-coordinates?words=" + encode(words) +
                                                  "&key=" + encode(key));
    if (body.empty())
        return false;
    std::string rest = inner(body);
    std::string found;
    while (!rest.empty()) {
        std::string member = getNext(rest, ',');
        if (member.starts_with("\"nearestPlace\"")) {
            (void)getNext(member, ':');
            nearestPlace = unquoted(member);
        } else if (member.starts_with("\"coordinates\"")) {
            found = member;
            break;
        }
    }
    if (found.empty())
        return false;
    // Leaves a text such as "lng":-0.2,"lat":51.5, whose first member is taken as longitude and
    // second as latitude by position, not by name.
    r_what3words::extractBrackets(found);
    std::string first = getNext(found, ',');
    (void)Tos::GetnextEx(first, ':');
    (void)Tos::GetnextEx(found, ':');
    lon = Tos::StrToDoubleUK(first);
    lat = Tos::StrToDoubleUK(found);
    return true;
}

std::string TwhatThreeWords::getThreeWords(double lon, double lat) {
    if (key.empty())
        return {};
    // The request puts latitude before longitude, the reverse of this method's parameters; %2C is
    // the encoded comma.
    const std::string body =
        request(address, "v3/convert-to-3wa?coordinates=" + Tos::DoubleToStrUK(6, lat) + "%2C" +
                             Tos::DoubleToStrUK(6, lon) + "&key=" + encode(key));
    if (body.empty())
        return {};
    std::string rest = inner(body);
    while (!rest.empty()) {
        std::string member = getNext(rest, ',');
        if (member.starts_with("\"words\"")) {
            (void)Tos::GetnextEx(member, ':', false);
            return unquoted(member);
        }
    }
    return {};
}

namespace r_what3words {

void extractBrackets(std::string& text) {
    const std::size_t open = text.find('{');
    const std::size_t close = text.rfind('}');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return;
    text = text.substr(open + 1, close - open - 1);
}

void install() {
    // Each call of the factory makes a new object, which reads the settings afresh.
    Twhat3words::install([] { return std::make_unique<TwhatThreeWords>(); });
}

} // namespace r_what3words

} // namespace qv
