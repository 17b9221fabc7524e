// libFuzzer target: any bytes as the reply of the three-word address service, to both of its
// requests, and as the text of its member scanner. Nothing may crash or read outside the text.

#include "coords/w3w/TwhatThreeWords.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    static TwhatThreeWords* service = [] {
        auto* s = new TwhatThreeWords();
        s->key = "key";
        return s;
    }();
    const std::string body(reinterpret_cast<const char*>(data), size);
    service->request = [&body](const std::string&, const std::string&) { return body; };
    double lon = 0, lat = 0;
    std::string place;
    (void)service->getCoords("a.b.c", lon, lat, place);
    if (place.size() > body.size())
        std::abort();
    if (service->getThreeWords(1, 2).size() > body.size())
        std::abort();
    std::string text = body;
    std::size_t total = 0;
    while (!text.empty()) {
        const std::size_t before = text.size();
        total += TwhatThreeWords::getNext(text, ',').size() + 1;
        if (text.size() >= before)
            std::abort();
    }
    if (total > body.size() + 1)
        std::abort();
    std::string inner = body;
    r_what3words::extractBrackets(inner);
    if (inner.size() > body.size())
        std::abort();
    return 0;
}
