/*
 * Keeps a key tree in memory as one flat map from each full key path, joined with '\', to that
 * key's values. CreateKey and SetValue register every ancestor too, so KeyExists is a map lookup,
 * and IsBelow's prefix test is how DeleteKey and SubKeyNames find descendants. The empty path is
 * the root: it always exists and every other key is below it.
 */
#include "core/settings/memory_key_value_store.h"

namespace zentaro {

namespace {

// True for descendants at any depth: "a\b\c" is below "a", while "ab" and "a" itself are not,
// since a '\' and at least one more character must follow the prefix.
bool IsBelow(const std::string& candidate, const std::string& key)
{
    if (key.empty())
        return !candidate.empty();
    return candidate.size() > key.size() + 1 && candidate.compare(0, key.size(), key) == 0 &&
           candidate[key.size()] == '\\';
}

}  // namespace

bool TMemoryKeyValueStore::KeyExists(const std::string& key) const
{
    return key.empty() || FKeys.count(key) != 0;
}

void TMemoryKeyValueStore::CreateKey(const std::string& key)
{
    if (key.empty())
        return;
    // For "a\b\c" the loop adds "a", then "a\b", then "a\b\c" once find returns npos; operator[]
    // leaves entries that already exist as they are.
    std::size_t pos = 0;
    while (true) {
        pos = key.find('\\', pos);
        FKeys[key.substr(0, pos)];
        if (pos == std::string::npos)
            break;
        ++pos;
    }
}

void TMemoryKeyValueStore::DeleteKey(const std::string& key)
{
    // With the empty key every non-empty key is below it, so the whole tree is erased.
    for (auto it = FKeys.begin(); it != FKeys.end();) {
        if (it->first == key || IsBelow(it->first, key))
            it = FKeys.erase(it);
        else
            ++it;
    }
}

std::vector<std::string> TMemoryKeyValueStore::SubKeyNames(const std::string& key) const
{
    std::vector<std::string> names;
    for (const auto& [path, values] : FKeys) {
        if (!IsBelow(path, key))
            continue;
        // Only direct children are kept: for key "a", "a\b" yields "b", while "a\b\c" leaves a
        // rest containing '\' and is skipped.
        const std::string rest = key.empty() ? path : path.substr(key.size() + 1);
        if (rest.find('\\') == std::string::npos)
            names.push_back(rest);
    }
    return names;
}

std::vector<std::string> TMemoryKeyValueStore::ValueNames(const std::string& key) const
{
    std::vector<std::string> names;
    if (auto it = FKeys.find(key); it != FKeys.end())
        for (const auto& [name, value] : it->second)
            names.push_back(name);
    return names;
}

std::optional<TRegValue> TMemoryKeyValueStore::GetValue(const std::string& key, const std::string& name) const
{
    auto it = FKeys.find(key);
    if (it == FKeys.end())
        return std::nullopt;
    auto v = it->second.find(name);
    if (v == it->second.end())
        return std::nullopt;
    return v->second;
}

void TMemoryKeyValueStore::SetValue(const std::string& key, const std::string& name, const TRegValue& value)
{
    CreateKey(key);
    FKeys[key][name] = value;
}

bool TMemoryKeyValueStore::DeleteValue(const std::string& key, const std::string& name)
{
    auto it = FKeys.find(key);
    return it != FKeys.end() && it->second.erase(name) != 0;
}

}  // namespace zentaro
