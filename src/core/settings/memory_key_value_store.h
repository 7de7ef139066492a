#pragma once

#include "core/settings/key_value_store.h"

#include <map>

namespace zentaro {

// Key/value tree held in memory; what the tests use for settings.
// Thread: the owner's.
class TMemoryKeyValueStore : public TKeyValueStore {
public:
    bool KeyExists(const std::string& key) const override;
    void CreateKey(const std::string& key) override;
    void DeleteKey(const std::string& key) override;
    std::vector<std::string> SubKeyNames(const std::string& key) const override;
    std::vector<std::string> ValueNames(const std::string& key) const override;
    std::optional<TRegValue> GetValue(const std::string& key, const std::string& name) const override;
    void SetValue(const std::string& key, const std::string& name, const TRegValue& value) override;
    bool DeleteValue(const std::string& key, const std::string& name) override;

private:
    // Every key of the tree, its ancestors included, maps to its values.
    std::map<std::string, std::map<std::string, TRegValue>> FKeys;
};

}  // namespace zentaro
