#pragma once

#include "core/settings/key_value_store.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace zentaro {

class ERegistryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A store that keeps every value as text and infers the type of a value
// written by hand from how it looks (an INI file): "12345" is a number there,
// though the user may have meant an access code. Text readers ask for the
// text as written instead, so a text stays exactly what the user wrote.
class TTextValueStore : public TKeyValueStore {
public:
    // The value as written; nullopt when it is missing or not a text (binary
    // data).
    virtual std::optional<std::string> GetText(const std::string& key, const std::string& name) const = 0;
};

// Settings reader and writer over a key/value tree, with a current key as the
// registry has. A path starting with '\' is absolute, any other is relative to
// the current key.
//
// The ...WithDefault readers return the stored value when it exists and has a
// usable type; otherwise they write the default under that name and return it.
// A value of the wrong type therefore counts as missing: one damaged value must
// not abort the loading of all the others. Integers and booleans are both
// numbers and read as each other. Over a TTextValueStore every value but
// binary data also reads as a text, as it is written.
// Thread: the main thread.
class TRegistryEx {
public:
    explicit TRegistryEx(TKeyValueStore& store) : FStore(store) {}

    bool OpenKey(const std::string& key, bool canCreate);
    void CloseKey() { FCurrentKey.clear(); FKeyOpen = false; }
    const std::string& CurrentPath() const { return FCurrentKey; }

    bool KeyExists(const std::string& key) const;
    bool ValueExists(const std::string& name) const;
    bool DeleteValue(const std::string& name);
    bool DeleteKey(const std::string& key);
    std::vector<std::string> GetKeyNames() const;
    std::vector<std::string> GetValueNames() const;
    bool HasSubKeys() const { return !GetKeyNames().empty(); }
    // Copies a key with all its values and sub-keys; the source stays.
    void CopyKey(const std::string& source, const std::string& destination);

    // Plain readers throw ERegistryException when the value is missing or of
    // another type.
    std::int32_t ReadInteger(const std::string& name) const;
    bool ReadBool(const std::string& name) const;
    std::string ReadString(const std::string& name) const;
    double ReadFloat(const std::string& name) const;
    TRegBinary ReadBinaryData(const std::string& name) const;

    void WriteInteger(const std::string& name, std::int32_t value) { Put(name, value); }
    void WriteBool(const std::string& name, bool value) { Put(name, value); }
    void WriteString(const std::string& name, const std::string& value) { Put(name, value); }
    void WriteFloat(const std::string& name, double value) { Put(name, value); }
    void WriteBinaryData(const std::string& name, const TRegBinary& value) { Put(name, value); }

    std::int32_t ReadIntegerWithDefault(const std::string& name, std::int32_t defaultValue);
    bool ReadBoolWithDefault(const std::string& name, bool defaultValue);
    std::string ReadStringWithDefault(const std::string& name, const std::string& defaultValue);
    double ReadFloatWithDefault(const std::string& name, double defaultValue);

    // Absolute form of a key path, relative ones taken from the current key.
    std::string ResolvePath(const std::string& key) const;

private:
    void Put(const std::string& name, const TRegValue& value);
    std::optional<TRegValue> Get(const std::string& name) const;
    std::optional<std::string> GetString(const std::string& name) const;

    TKeyValueStore& FStore;
    std::string FCurrentKey;
    bool FKeyOpen = false;
};

}  // namespace zentaro
