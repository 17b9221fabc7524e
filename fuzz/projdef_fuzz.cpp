// libFuzzer target: any bytes as a projection definition string. Nothing may crash or read
// outside the text, and whatever a record makes of it, the definition it then writes reads back
// to a record that writes the same definition.

#include "coords/TProjParams.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    qv::TProjParams p;
    p.setdef(text);
    const std::string written = p.getdef();
    qv::TProjParams back;
    back.setdef(written);
    if (!written.empty() && back.getdef() != written)
        std::abort();
    return 0;
}
