#pragma once

#include "foundation/TqvObject.h"
#include "platform/sys/TStringList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TliteDB;

// Settings kept as rows of group, key and value text, with an optional blob, in a table (by
// default "settings") of any database it is handed, and of its own settings database: the file
// of the program's name with ".db" in the configuration folder.
//
// The table has the columns group, key, value (TEXT) and blob (BLOB) and holds at most one row
// per group and key. Values are texts: integers in decimal, reals with "." whatever the locale,
// yes/no values as "yes" and "no". Groups, keys and values are bound, so any text works.
//
// Before its first statement on a database the object makes sure the table exists and has the
// column "blob" (adding it to a table of an older version); each database is checked once.
// Operations on a database that is not open report that and give their defaults; writes are
// dropped.
class TsettingsDB : public TqvObject {
public:
    QV_CLASS_NAMES(TsettingsDB, "r_settings")

    // Opens the own database (configuration folder + the program's name + ".db").
    TsettingsDB();
    explicit TsettingsDB(const std::string& appname);
    ~TsettingsDB() override;

    std::unique_ptr<plat::TStringList> st; // the result of getSection
    std::string ftable = "settings";
    std::unique_ptr<TliteDB> db; // the own settings database

    [[nodiscard]] const std::string& tableName() const { return ftable; }
    // Sets the table and makes sure it exists in the own database.
    void setTable(const std::string& value);

    // Makes sure the table exists in the database, with its column "blob".
    void init(TliteDB& adb);

    [[nodiscard]] std::string readString(TliteDB& adb, const std::string& tablename,
                                         const std::string& group, const std::string& akey,
                                         const std::string& def);
    bool writestring(TliteDB& adb, const std::string& tablename, const std::string& group,
                     const std::string& akey, const std::string& value);
    [[nodiscard]] std::string readString(TliteDB& adb, const std::string& group,
                                         const std::string& akey, const std::string& def);
    bool writestring(TliteDB& adb, const std::string& group, const std::string& akey,
                     const std::string& value);
    // The stored integer; 0 when the text is not an integer.
    [[nodiscard]] int32_t readInt(TliteDB& adb, const std::string& group, const std::string& akey,
                                  int32_t def);
    bool writeInt(TliteDB& adb, const std::string& group, const std::string& akey, int32_t value);
    // The default passes through its text of six decimals; 0 when the text is not a number.
    [[nodiscard]] double readDouble(TliteDB& adb, const std::string& group, const std::string& akey,
                                    double def);
    bool writeDouble(TliteDB& adb, const std::string& group, const std::string& akey, double value,
                     int32_t decplaces);
    bool writeDouble(TliteDB& adb, const std::string& group, const std::string& akey, double value);
    // True exactly when the stored text is "yes".
    [[nodiscard]] bool readBool(TliteDB& adb, const std::string& group, const std::string& akey,
                                bool def);
    bool writeBool(TliteDB& adb, const std::string& group, const std::string& akey, bool value);
    // True when a non-empty blob was read into `mem`; without the setting `mem` is emptied.
    bool readBlob(TliteDB& adb, const std::string& group, const std::string& akey,
                  std::vector<uint8_t>& mem);
    bool writeBlob(TliteDB& adb, const std::string& group, const std::string& akey,
                   const std::vector<uint8_t>& mem);
    [[nodiscard]] bool exists(TliteDB& adb, const std::string& group, const std::string& akey);
    bool eraseValue(TliteDB& adb, const std::string& group, const std::string& akey);
    bool eraseSection(TliteDB& adb, const std::string& group);
    bool eraseSection(const std::string& group);
    // Lines akey=value of the group, in the order the database gives them. The list is the
    // object's own, valid until the next getSection.
    const plat::TStringList& getSection(TliteDB& adb, const std::string& group);
    const plat::TStringList& getSection(const std::string& group);

    // The same on the own database.
    [[nodiscard]] std::string readString(const std::string& group, const std::string& akey,
                                         const std::string& def);
    bool writestring(const std::string& group, const std::string& akey, const std::string& value);
    [[nodiscard]] double readDouble(const std::string& group, const std::string& akey, double def);
    bool writeDouble(const std::string& group, const std::string& akey, double value);
    [[nodiscard]] int32_t readInt(const std::string& group, const std::string& akey, int32_t def);
    bool writeInt(const std::string& group, const std::string& akey, int32_t value);
    [[nodiscard]] bool readBool(const std::string& group, const std::string& akey, bool def);
    bool writeBool(const std::string& group, const std::string& akey, bool value);

private:
    struct Tchecked {
        const TliteDB* db;
        std::string file;
        std::string table;
    };
    // True when the database is open; otherwise reported.
    bool usable(TliteDB& adb);
    [[nodiscard]] bool existsIn(TliteDB& adb, const std::string& table, const std::string& group,
                                const std::string& akey);
    std::vector<Tchecked> checked;
};

} // namespace qv
