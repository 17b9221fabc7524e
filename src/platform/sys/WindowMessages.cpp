/*
 * Gives each message name a number: the map only grows, so 0xC000 plus its size is a fresh id, and
 * the mutex lets different threads register names.
 */
#include "platform/sys/WindowMessages.h"

#include "platform/base/Utf8.h"

#include <map>
#include <mutex>
#include <string>

namespace qv::plat {

uint32_t registerWindowMessage(std::string_view name) {
    static std::mutex mu;
    static std::map<std::string, uint32_t> ids;
    std::lock_guard lock(mu);
    const std::string key = asciiLower(name);
    auto it = ids.find(key);
    if (it != ids.end())
        return it->second;
    const auto id = static_cast<uint32_t>(0xC000 + ids.size());
    ids.emplace(key, id);
    return id;
}

} // namespace qv::plat
