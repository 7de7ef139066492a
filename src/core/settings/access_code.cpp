#include "core/settings/access_code.h"

#include <algorithm>

namespace zentaro {

bool AccessCodeMatches(std::string_view entered, std::string_view expected) noexcept
{
    const std::size_t length = std::max(entered.size(), expected.size());
    // Every byte of the longer text is visited; differences are accumulated,
    // never branched on.
    unsigned difference = entered.size() == expected.size() ? 0u : 1u;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned a = i < entered.size() ? static_cast<unsigned char>(entered[i]) : 0u;
        const unsigned b = i < expected.size() ? static_cast<unsigned char>(expected[i]) : 0u;
        difference |= a ^ b;
    }
    return difference == 0 && !expected.empty();
}

}  // namespace zentaro
