#pragma once

#include "core/settings/registry_ex.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

namespace zentaro {

// One entry of a settings table: a value, or a part of the settings that its
// own code keeps, with how it is loaded and saved. Loading a value that is
// missing or of another type writes its default, so loading a whole table at
// a first start writes every default, in the table's order.
// Thread: the main thread.
struct TSettingEntry {
    std::function<void(TRegistryEx&)> Load;
    std::function<void(TRegistryEx&)> Save;  // empty: never written back
};

namespace setting_entry_detail {

inline bool Read(TRegistryEx& reg, const std::string& name, bool def) { return reg.ReadBoolWithDefault(name, def); }
inline std::int32_t Read(TRegistryEx& reg, const std::string& name, std::int32_t def)
{
    return reg.ReadIntegerWithDefault(name, def);
}
inline std::string Read(TRegistryEx& reg, const std::string& name, const std::string& def)
{
    return reg.ReadStringWithDefault(name, def);
}
inline void Write(TRegistryEx& reg, const std::string& name, bool value) { reg.WriteBool(name, value); }
inline void Write(TRegistryEx& reg, const std::string& name, std::int32_t value) { reg.WriteInteger(name, value); }
inline void Write(TRegistryEx& reg, const std::string& name, const std::string& value) { reg.WriteString(name, value); }

}  // namespace setting_entry_detail

// The value name below key (an absolute path); T, bool, std::int32_t or
// std::string, is how it is stored. take receives what was read; without take
// the value is read only so that a first start writes its default. give says
// what to store; without give the stored value stays as the user left it.
template <typename T>
TSettingEntry SettingValue(const std::string& key, const std::string& name, std::type_identity_t<T> def,
                           std::function<void(std::type_identity_t<T>)> take,
                           std::function<std::type_identity_t<T>()> give = {})
{
    TSettingEntry entry;
    entry.Load = [key, name, def, take](TRegistryEx& reg) {
        reg.OpenKey(key, true);
        T value = setting_entry_detail::Read(reg, name, def);
        if (take)
            take(std::move(value));
    };
    if (give) {
        entry.Save = [key, name, give](TRegistryEx& reg) {
            reg.OpenKey(key, true);
            setting_entry_detail::Write(reg, name, give());
        };
    }
    return entry;
}

// A value read into field and saved from it.
template <typename T>
TSettingEntry SettingField(const std::string& key, const std::string& name, T& field, std::type_identity_t<T> def)
{
    return SettingValue<T>(key, name, std::move(def), [&field](T value) { field = std::move(value); },
                           [&field] { return field; });
}

// A number read into field and kept within min..max.
inline TSettingEntry SettingField(const std::string& key, const std::string& name, std::int32_t& field,
                                  std::int32_t def, std::int32_t min, std::int32_t max)
{
    return SettingValue<std::int32_t>(
        key, name, def, [&field, min, max](std::int32_t value) { field = std::clamp(value, min, max); },
        [&field] { return field; });
}

// An enumeration stored as its number; a number outside first..last gives
// the default.
template <typename E>
TSettingEntry SettingChoice(const std::string& key, const std::string& name, E def, E first, E last,
                            std::function<void(std::type_identity_t<E>)> take,
                            std::function<std::type_identity_t<E>()> give)
{
    const auto number = [](E value) { return static_cast<std::int32_t>(value); };
    return SettingValue<std::int32_t>(
        key, name, number(def),
        [=](std::int32_t value) {
            take(value >= number(first) && value <= number(last) ? static_cast<E>(value) : def);
        },
        [give, number] { return number(give()); });
}

// An enumeration read into field and saved from it.
template <typename E>
TSettingEntry SettingChoice(const std::string& key, const std::string& name, E& field, E def, E first, E last)
{
    return SettingChoice<E>(key, name, def, first, last, [&field](E value) { field = value; },
                            [&field] { return field; });
}

}  // namespace zentaro
