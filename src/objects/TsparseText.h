#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace qv {

// A text that most objects leave empty (an object's notes, category, last style name): one
// pointer wide, holding no storage until a value that is not empty is set. It reads as a
// `const std::string&` and takes any text assigned to it, so it stands where a std::string
// member stood.
class TsparseText {
public:
    TsparseText() = default;
    TsparseText(std::string value) {
        assign(std::move(value));
    } // NOLINT(google-explicit-constructor)
    TsparseText(const char* value) {
        assign(std::string(value));
    } // NOLINT(google-explicit-constructor)
    TsparseText(const TsparseText& other) { assign(other.str()); }
    TsparseText(TsparseText&& other) noexcept = default;
    ~TsparseText() = default;

    TsparseText& operator=(const TsparseText& other) {
        if (this != &other)
            assign(other.str());
        return *this;
    }
    TsparseText& operator=(TsparseText&& other) noexcept = default;
    TsparseText& operator=(std::string value) {
        assign(std::move(value));
        return *this;
    }
    TsparseText& operator=(const char* value) {
        assign(std::string(value));
        return *this;
    }
    TsparseText& operator=(std::string_view value) {
        assign(std::string(value));
        return *this;
    }

    [[nodiscard]] const std::string& str() const { return text ? *text : empty_(); }
    operator const std::string&() const { return str(); } // NOLINT(google-explicit-constructor)
    [[nodiscard]] bool empty() const { return !text; }
    [[nodiscard]] std::size_t size() const { return text ? text->size() : 0; }
    [[nodiscard]] const char* c_str() const { return str().c_str(); }
    void clear() { text.reset(); }

    friend bool operator==(const TsparseText& a, const TsparseText& b) {
        return a.str() == b.str();
    }
    friend bool operator==(const TsparseText& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const TsparseText& a, const char* b) { return a.str() == b; }
    friend std::string operator+(const TsparseText& a, const std::string& b) { return a.str() + b; }
    friend std::string operator+(const std::string& a, const TsparseText& b) { return a + b.str(); }
    friend std::string operator+(const char* a, const TsparseText& b) { return a + b.str(); }
    friend std::ostream& operator<<(std::ostream& o, const TsparseText& t) { return o << t.str(); }

private:
    static const std::string& empty_() {
        static const std::string none;
        return none;
    }
    void assign(std::string value) {
        if (value.empty())
            text.reset();
        else if (text)
            *text = std::move(value);
        else
            text = std::make_unique<std::string>(std::move(value));
    }

    std::unique_ptr<std::string> text;
};

} // namespace qv
