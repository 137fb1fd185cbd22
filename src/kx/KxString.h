#pragma once
// Text of the camera layer, held as UTF-8.
#include <string>
#include <utility>

class KxString {
public:
    KxString() = default;
    KxString(const char* text) : text(text ? text : "") { }
    KxString(std::string text) : text(std::move(text)) { }
    // The text (UTF-8). Named after the wide-character accessor of the layer's interface.
    const std::string& GetUnicode() const { return text; }
    const char* c_str() const { return text.c_str(); }
    bool IsEmpty() const { return text.empty(); }
    bool operator==(const KxString& other) const = default;

private:
    std::string text;
};
