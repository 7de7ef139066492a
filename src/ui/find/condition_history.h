#pragma once

#include "core/settings/registry_ex.h"

#include <cstddef>
#include <string>
#include <vector>

namespace zentaro {

// The conditions searched for last, most recent first, each once (exactly as
// typed: a caption's case matters in a condition). Stored below the settings
// key in the sub-key "FindConditions" as text values "Condition0", ... (0 is
// the most recent).
// Thread: the main thread.
class TConditionHistory {
public:
    static constexpr std::size_t MaxCount = 10;

    const std::vector<std::string>& Items() const { return FItems; }
    // Moves the condition to the front (adding it when new); blank text is
    // not a condition and is not kept.
    void Add(const std::string& condition);

    // Reads at most MaxCount entries, stopping at the first missing or empty one.
    void Load(TRegistryEx& reg, const std::string& key);
    // Writes the entries and removes stored ones beyond them.
    void Save(TRegistryEx& reg, const std::string& key) const;

private:
    std::vector<std::string> FItems;
};

}  // namespace zentaro
