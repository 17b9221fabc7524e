#pragma once

#include <memory>
#include <string>

namespace qv {

class TliteDB;

// Chosen files and folders with the time of their last choice, in the table `files` of an
// SQLite database: `name` (the file or folder), `table` (the table chosen inside the file, or
// the file type's extension for a folder; empty for none), `type` (the file-type code of the
// name) and `datetime` (days since 30 December 1899, local time, the time of day as fraction).
// One row per name and table: choosing it again renews its time. The table is made when missing.
class Trecent2 {
public:
    // Opens (and when needed creates) the database; the default is "recent2.db" in the user's
    // data folder.
    explicit Trecent2(const std::string& filename = defaultFile());
    ~Trecent2();
    Trecent2(const Trecent2&) = delete;
    Trecent2& operator=(const Trecent2&) = delete;

    [[nodiscard]] static std::string defaultFile();

    void add(const std::string& name) { add(name, std::string()); }
    void add(const std::string& name, const std::string& table);

    // The database file.
    [[nodiscard]] const std::string& filename() const { return fname_; }

private:
    std::unique_ptr<TliteDB> db_;
    std::string fname_;
    bool ready_ = false;
};

// The one instance the file picker reports to; none unless something makes it.
extern std::unique_ptr<Trecent2> recent2;

} // namespace qv
