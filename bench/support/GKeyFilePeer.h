#pragma once

#include <glib.h>

#include <string>
#include <utility>
#include <vector>

// The peer of our settings-file benchmarks: every key of every group of a file as GLib's
// GKeyFile reads it, and the same keys put into a new key file.
namespace qv::bench {

using TkeyedGroups =
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

inline TkeyedGroups loadGKeyFile(const std::string& file) {
    TkeyedGroups k;
    GKeyFile* kf = g_key_file_new();
    if (!g_key_file_load_from_file(kf, file.c_str(), G_KEY_FILE_NONE, nullptr)) {
        g_key_file_free(kf);
        return k;
    }
    gsize ng = 0;
    gchar** groups = g_key_file_get_groups(kf, &ng);
    for (gsize g = 0; g < ng; ++g) {
        auto& entry = k.emplace_back(groups[g], std::vector<std::pair<std::string, std::string>>{});
        gsize nk = 0;
        gchar** keys = g_key_file_get_keys(kf, groups[g], &nk, nullptr);
        for (gsize i = 0; i < nk; ++i) {
            gchar* v = g_key_file_get_string(kf, groups[g], keys[i], nullptr);
            entry.second.emplace_back(keys[i], v ? v : "");
            g_free(v);
        }
        g_strfreev(keys);
    }
    g_strfreev(groups);
    g_key_file_free(kf);
    return k;
}

// The checks a layer's files take, done on the keys read: each "file N" line of a group that
// names a "directory" is asked of the file system as a regular file there. Returns how many
// are.
inline int checkLayerFiles(const TkeyedGroups& k) {
    int found = 0;
    for (const auto& [group, keys] : k) {
        std::string folder;
        for (const auto& [key, value] : keys)
            if (key == "directory")
                folder = value;
        if (folder.empty())
            continue;
        for (const auto& [key, value] : keys)
            if (key.rfind("file ", 0) == 0 && key != "file type")
                found += g_file_test((folder + value).c_str(), G_FILE_TEST_IS_REGULAR) ? 1 : 0;
    }
    return found;
}

// A new key file holding the keys (the caller frees it with g_key_file_free).
inline GKeyFile* keyFileOf(const TkeyedGroups& k) {
    GKeyFile* kf = g_key_file_new();
    for (const auto& [group, keys] : k)
        for (const auto& [key, value] : keys)
            g_key_file_set_string(kf, group.c_str(), key.c_str(), value.c_str());
    return kf;
}

} // namespace qv::bench
