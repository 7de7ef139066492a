#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zentaro {

enum class TRegDataType { rdInteger, rdBoolean, rdString, rdBinary, rdFloat };

using TRegBinary = std::vector<std::uint8_t>;
// Integers and booleans are both 32-bit numbers to the reader; the type is kept
// so that a store can write them in their natural form.
using TRegValue = std::variant<std::int32_t, bool, std::string, TRegBinary, double>;

// A tree of keys holding named, typed values. Key paths are absolute, with
// components separated by '\' and no leading or trailing separator ("" is the
// root). Implementations: an in-memory tree (tests) and QSettings (the app).
// Thread: the main thread.
class TKeyValueStore {
public:
    virtual ~TKeyValueStore() = default;

    virtual bool KeyExists(const std::string& key) const = 0;
    virtual void CreateKey(const std::string& key) = 0;
    // Removes the key with its values and sub-keys.
    virtual void DeleteKey(const std::string& key) = 0;
    virtual std::vector<std::string> SubKeyNames(const std::string& key) const = 0;
    virtual std::vector<std::string> ValueNames(const std::string& key) const = 0;

    virtual std::optional<TRegValue> GetValue(const std::string& key, const std::string& name) const = 0;
    // Creates the key when it is missing.
    virtual void SetValue(const std::string& key, const std::string& name, const TRegValue& value) = 0;
    virtual bool DeleteValue(const std::string& key, const std::string& name) = 0;
};

}  // namespace zentaro
