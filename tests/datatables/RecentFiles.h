#pragma once

#include "controls/TrecentLink.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace qv::test {

// The recent files as the data pages store and read them: each group's entries newest first,
// and every addition in order ("group entry").
class RecentFiles final : public TrecentLink {
public:
    std::map<std::string, std::vector<std::string>> groups;
    std::vector<std::string> added;
    std::string docs = "/";
    std::string getrecent(const std::string&) override { return "/"; }
    void setRecent(const std::string&, const std::string&) override {}
    const std::string& MyDocuments() const override { return docs; }
    std::vector<std::string> recentFonts() const override { return {}; }
    void addfont(const std::string&) override {}
    void add(const std::string& group, const std::string& file) override {
        added.push_back(group + " " + file);
        auto& g = groups[group];
        g.erase(std::remove(g.begin(), g.end(), file), g.end());
        g.insert(g.begin(), file);
    }
    void addMultifile(const std::string&, const std::string&) override {}
    const std::vector<std::string>& getGroup(const std::string& group) override {
        return groups[group];
    }
    // Installs this object as the recent files the controls reach, until uninstall.
    void install() {
        current() = this;
        r_recentLink::install({&link, &link});
    }
    static void uninstall() {
        r_recentLink::install({});
        current() = nullptr;
    }

private:
    static RecentFiles*& current() {
        static RecentFiles* r = nullptr;
        return r;
    }
    static TrecentLink* link() { return current(); }
};

} // namespace qv::test
