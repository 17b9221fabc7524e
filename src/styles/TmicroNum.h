#pragma once

#include <bitset>
#include <cstdint>
#include <vector>

namespace qv {

class TmicroLibrary;

// The style-number book of one style set: how often each number (0 to 9999) is used per object
// type, which entries hold a unique number, free numbers, removal of duplicates after a read,
// renumbering and reordering by number. A snapshot: it follows later changes to the set only
// where its own operations make them.
class TmicroNum {
public:
    // (number modulo 10000, count), ascending by number.
    struct Tcount {
        int32_t number;
        int32_t count;
    };
    static constexpr int32_t numbers = 10000;

    TmicroLibrary* fm = nullptr;
    std::vector<Tcount> polys;
    std::vector<Tcount> lines;
    std::vector<Tcount> points;
    std::vector<Tcount> textobs;

    void clear();
    void setLib(TmicroLibrary* lib);
    // The list position of the number; 0 (nothing counted) for other types.
    int32_t add(int32_t obtype, int32_t number);
    [[nodiscard]] int32_t styleCount(int32_t obtype, int32_t number) const;
    [[nodiscard]] bool isUnique(int32_t obtype, int32_t number) const {
        return styleCount(obtype, number) == 1;
    }
    [[nodiscard]] static int32_t typeCount(const TmicroLibrary& lib, int32_t obtype);
    // The lowest number from minimum (modulo 10000) to 9999 that no entry of the type holds;
    // -1 when every one is taken.
    [[nodiscard]] static int32_t nextFreeNumber(const TmicroLibrary& lib, int32_t obtype,
                                                int32_t minimum);
    // Renumbers all but the last holder of each shared number. False (reported) when the
    // numbers ran out: the entries that got none keep their numbers and the set keeps its
    // duplicates flag.
    bool eliminateDuplicates(int32_t minimum);
    static void renumber(TmicroLibrary& lib, int32_t obtype, int32_t count, int32_t firstNumber,
                         int32_t firstSerial);
    static void reorder(TmicroLibrary& lib, int32_t obtype);
    [[nodiscard]] static bool duplicatesExist(TmicroLibrary& lib, int32_t obtype);

private:
    [[nodiscard]] std::vector<Tcount>* listOf(int32_t obtype);
    [[nodiscard]] const std::vector<Tcount>* listOf(int32_t obtype) const;
};

} // namespace qv
