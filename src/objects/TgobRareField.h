#pragma once

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace qv {

class Tgob;

// The offset of a field within Tgob; given for each field next to Tgob.
template <class Tag> std::size_t gobFieldOffset();

// Fields of a map object that few objects set live in one of the object's records (TgobRare for
// the label's placement, callout tip, altitude, text rotation and justification; TgobExtras for
// notes, category, attachments and the symbol definition; TgobMeasures for the label seed and
// the area and length caches), made the first time one of its fields takes a value other than
// its default. Such a field holds nothing itself and takes no room in the object (it is declared
// [[no_unique_address]]): it finds its object from its own place in it. Reading it while its
// record is not made gives the default and makes nothing, and so does writing the default.
//
// Tag names the field: its record (`record`), its type there (`type`) and its member
// (`member`). A field belongs to its object, so it is never copied itself; assigning one field to
// another copies the value.

// A number: reads and writes as a plain member of its type.
template <class Tag> class TgobRareField {
public:
    using value_type = typename Tag::type;

    TgobRareField() = default;
    TgobRareField(const TgobRareField&) = delete;
    ~TgobRareField() = default;
    TgobRareField& operator=(const TgobRareField& other) {
        set(other.get());
        return *this;
    }
    value_type operator=(value_type v) {
        set(v);
        return v;
    }
    value_type operator+=(value_type d) { return *this = static_cast<value_type>(get() + d); }
    value_type operator-=(value_type d) { return *this = static_cast<value_type>(get() - d); }
    value_type operator*=(value_type d) { return *this = static_cast<value_type>(get() * d); }
    value_type operator/=(value_type d) { return *this = static_cast<value_type>(get() / d); }
    value_type operator|=(value_type d) { return *this = static_cast<value_type>(get() | d); }
    value_type operator&=(value_type d) { return *this = static_cast<value_type>(get() & d); }

    operator value_type() const { return get(); } // NOLINT(google-explicit-constructor)
    [[nodiscard]] value_type get() const;
    void set(value_type v);
};

// A text: reads as a `const std::string&` and takes any text assigned to it.
template <class Tag> class TgobRareText {
public:
    TgobRareText() = default;
    TgobRareText(const TgobRareText&) = delete;
    ~TgobRareText() = default;
    TgobRareText& operator=(const TgobRareText& other) {
        if (this != &other)
            set(other.str());
        return *this;
    }
    TgobRareText& operator=(std::string_view v) {
        set(v);
        return *this;
    }
    TgobRareText& operator=(const std::string& v) {
        set(v);
        return *this;
    }
    TgobRareText& operator=(const char* v) {
        set(v);
        return *this;
    }

    [[nodiscard]] const std::string& str() const;
    operator const std::string&() const { return str(); } // NOLINT(google-explicit-constructor)
    [[nodiscard]] bool empty() const { return str().empty(); }
    [[nodiscard]] std::size_t size() const { return str().size(); }
    [[nodiscard]] const char* c_str() const { return str().c_str(); }
    void clear() { set({}); }
    void set(std::string_view v);
    // The text, leaving the field empty.
    [[nodiscard]] std::string take();

    friend bool operator==(const TgobRareText& a, const TgobRareText& b) {
        return a.str() == b.str();
    }
    friend bool operator==(const TgobRareText& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const TgobRareText& a, const char* b) { return a.str() == b; }
    friend std::string operator+(const TgobRareText& a, const std::string& b) {
        return a.str() + b;
    }
    friend std::string operator+(const TgobRareText& a, const char* b) { return a.str() + b; }
    friend std::string operator+(const std::string& a, const TgobRareText& b) {
        return a + b.str();
    }
    friend std::string operator+(const char* a, const TgobRareText& b) { return a + b.str(); }
    friend std::ostream& operator<<(std::ostream& o, const TgobRareText& t) { return o << t.str(); }
};

// A real that is nearly always exact as a float (a text height: 2.5, 5, 10): held in place in 4
// bytes, and only a value a float cannot hold exactly goes to the object's record, so every value
// reads back exactly as written.
template <class Tag> class TgobCompactReal {
public:
    using value_type = double;

    TgobCompactReal() = default;
    TgobCompactReal(const TgobCompactReal&) = delete;
    ~TgobCompactReal() = default;
    TgobCompactReal& operator=(const TgobCompactReal& other) {
        set(other.get());
        return *this;
    }
    double operator=(double v) {
        set(v);
        return v;
    }
    double operator+=(double d) { return *this = get() + d; }
    double operator-=(double d) { return *this = get() - d; }
    double operator*=(double d) { return *this = get() * d; }
    double operator/=(double d) { return *this = get() / d; }

    operator double() const { return get(); } // NOLINT(google-explicit-constructor)
    [[nodiscard]] double get() const { return spilled() ? fromRecord() : static_cast<double>(f); }
    void set(double v) {
        if (std::fabs(v) <= static_cast<double>(FLT_MAX) &&
            static_cast<double>(static_cast<float>(v)) == v) {
            f = static_cast<float>(v);
            return;
        }
        toRecord(v);
        std::memcpy(&f, &spillMark, sizeof f);
    }

private:
    // A NaN, which no value held in place is (a NaN is never held in place): the value lives in
    // the record.
    static constexpr uint32_t spillMark = 0x7fc5eed1u;
    [[nodiscard]] bool spilled() const {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        return bits == spillMark;
    }
    [[nodiscard]] double fromRecord() const;
    void toRecord(double v);

    float f = 0;
};

// An owned object (a std::unique_ptr or std::shared_ptr): used as the pointer itself is.
template <class Tag> class TgobRarePointer {
public:
    using pointer_type = typename Tag::type;

    TgobRarePointer() = default;
    TgobRarePointer(const TgobRarePointer&) = delete;
    ~TgobRarePointer() = default;
    TgobRarePointer& operator=(const TgobRarePointer& other) {
        if (this != &other)
            set(pointer_type(other.ptr()));
        return *this;
    }
    TgobRarePointer& operator=(pointer_type&& p) {
        set(std::move(p));
        return *this;
    }
    TgobRarePointer& operator=(std::nullptr_t) {
        reset();
        return *this;
    }

    [[nodiscard]] const pointer_type& ptr() const;
    // NOLINTNEXTLINE(google-explicit-constructor)
    operator const pointer_type&() const { return ptr(); }
    [[nodiscard]] auto get() const { return ptr().get(); }
    auto operator->() const { return ptr().get(); }
    auto& operator*() const { return *ptr(); }
    explicit operator bool() const { return ptr() != nullptr; }
    void reset() {
        if (ptr())
            set(nullptr);
    }
    void set(pointer_type&& p);

    friend bool operator==(const TgobRarePointer& a, std::nullptr_t) { return !a.ptr(); }
};

} // namespace qv
