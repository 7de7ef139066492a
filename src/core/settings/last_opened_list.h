#pragma once

#include "core/settings/key_value_store.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zentaro {

// Paths of the most recently opened or saved record files, most recent first,
// without duplicates that differ only in letter case. Stored below the
// settings key in the sub-key RegistrySubkey as text values "File0", "File1",
// ... (0 is the most recent). The menu showing the list is the ui's: it sets
// OnReloadMenu and rebuilds its entries from Items().
// Thread: the main thread.
class TLastOpenedList {
public:
    static constexpr std::int32_t DefaultMaxCount = 5;

    const std::vector<std::string>& Items() const { return FItems; }
    std::int32_t MaxCount() const { return FMaxCount; }
    // A smaller limit takes effect at the next AddItem or load.
    void SetMaxCount(std::int32_t value) { FMaxCount = value; }

    std::string RegistrySubkey = "LastOpenedFiles";
    // Run whenever Items has been replaced or reordered.
    std::function<void()> OnReloadMenu;

    // Moves the path to the front (adding it when new) and keeps at most
    // MaxCount entries.
    void AddItem(const std::string& FileName);
    void ReloadMenu();

    // Key is the settings key, such as "\Software\Korvel\Zentaro". Loading
    // stops at the first missing or empty value and yields at most MaxCount
    // entries; it does not write anything.
    void LoadFromRegistry(TKeyValueStore& Root, const std::string& Key);
    // Values beyond the current entries are left as they are.
    void SaveToRegistry(TKeyValueStore& Root, const std::string& Key) const;

    // Whether two paths are the same entry: equal apart from letter case
    // (Latin, Greek and Cyrillic letters, as UTF-8).
    static bool SamePath(const std::string& a, const std::string& b);

private:
    std::vector<std::string> FItems;
    std::int32_t FMaxCount = DefaultMaxCount;
};

}  // namespace zentaro
