#pragma once
// Remembers the values it changes on a node map and puts them back when destroyed.
#include "kx/KxGenParameterArray.h"

#include <cstdint>
#include <string>
#include <vector>

class KxGenStateStack {
public:
    explicit KxGenStateStack(KxGenParameterArray* parameters);
    ~KxGenStateStack();
    KxGenStateStack(const KxGenStateStack&) = delete;
    KxGenStateStack& operator=(const KxGenStateStack&) = delete;

    KxResult SetEnumValue(const KxString& name, std::int64_t value);
    KxResult SetEnumValue(const KxString& name, const KxString& text);

private:
    KxGenParameterArray* parameters;
    std::vector<std::pair<std::string, std::int64_t>> saved; // undone in reverse order
};
