#pragma once

#include "core/engine/recording_settings.h"
#include "core/settings/registry_ex.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace zentaro {

// One entry of a settings table: a value, or a part of the settings that its
// own code keeps, with how it is loaded and saved. Loading a value that is
// missing or of another type writes its default, so loading a whole table at
// a first start writes every default, in the table's order.
//
// A stored value that cannot be used (of another type, or out of its range)
// is mentioned on stderr in one line when it is loaded, and replaced in the
// settings by the value used, so it is mentioned once.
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

// Whether the stored value has a type that reads as T.
template <typename T>
bool Readable(const TRegistryEx& reg, const std::string& name)
{
    try {
        if constexpr (std::is_same_v<T, bool>)
            reg.ReadBool(name);
        else if constexpr (std::is_same_v<T, std::int32_t>)
            reg.ReadInteger(name);
        else
            reg.ReadString(name);
        return true;
    } catch (const ERegistryException&) {
        return false;
    }
}

inline std::string Shown(bool value) { return value ? "true" : "false"; }
inline std::string Shown(std::int32_t value) { return std::to_string(value); }
inline std::string Shown(const std::string& value) { return value; }

// The stored value as the settings file shows it, when it has a text form.
inline std::optional<std::string> StoredText(const TRegistryEx& reg, const std::string& name)
{
    try {
        return reg.ReadString(name);
    } catch (const ERegistryException&) {
    }
    try {
        return std::to_string(reg.ReadInteger(name));
    } catch (const ERegistryException&) {
    }
    return std::nullopt;
}

inline void MentionUnusable(const std::string& name, const std::optional<std::string>& stored, const std::string& used,
                            bool isDefault)
{
    std::cerr << "zentaro: nastavení " << name << (stored ? "=" + *stored : std::string()) << " je neplatné, použije se "
              << (isDefault ? "výchozí " : "") << used << "\n";
}

// Reads the value, mentioning one that cannot be used. fit, when given,
// gives the value to use for each value of the right type.
template <typename T>
T Load(TRegistryEx& reg, const std::string& name, const T& def, const std::function<T(const T&)>& fit)
{
    if (reg.ValueExists(name) && !Readable<T>(reg, name)) {
        const std::optional<std::string> stored = StoredText(reg, name);
        T value = Read(reg, name, def);  // writes the default over it
        MentionUnusable(name, stored, Shown(value), true);
        return value;
    }
    T value = Read(reg, name, def);
    if (fit) {
        T fitted = fit(value);
        if (fitted != value) {
            MentionUnusable(name, Shown(value), Shown(fitted), fitted == def);
            Write(reg, name, fitted);
            value = std::move(fitted);
        }
    }
    return value;
}

template <typename T>
TSettingEntry Entry(const std::string& key, const std::string& name, T def, std::function<void(T)> take,
                    std::function<T()> give, std::function<T(const T&)> fit)
{
    TSettingEntry entry;
    entry.Load = [key, name, def, take, fit](TRegistryEx& reg) {
        reg.OpenKey(key, true);
        T value = Load<T>(reg, name, def, fit);
        if (take)
            take(std::move(value));
    };
    if (give) {
        entry.Save = [key, name, give](TRegistryEx& reg) {
            reg.OpenKey(key, true);
            Write(reg, name, give());
        };
    }
    return entry;
}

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
    return setting_entry_detail::Entry<T>(key, name, std::move(def), std::move(take), std::move(give), {});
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
    return setting_entry_detail::Entry<std::int32_t>(
        key, name, def, [&field](std::int32_t value) { field = value; }, [&field] { return field; },
        [min, max](std::int32_t value) { return std::clamp(value, min, max); });
}

// A recording setting as its table states it.
inline TSettingEntry SettingField(const std::string& key, const TRecordingSetting& setting, std::int32_t& field)
{
    return SettingField(key, std::string(setting.Key), field, setting.Default, setting.Minimum, setting.Maximum);
}

// An enumeration stored as its number; a number outside first..last gives
// the default.
template <typename E>
TSettingEntry SettingChoice(const std::string& key, const std::string& name, E def, E first, E last,
                            std::function<void(std::type_identity_t<E>)> take,
                            std::function<std::type_identity_t<E>()> give)
{
    const auto number = [](E value) { return static_cast<std::int32_t>(value); };
    return setting_entry_detail::Entry<std::int32_t>(
        key, name, number(def), [take](std::int32_t value) { take(static_cast<E>(value)); },
        [give, number] { return number(give()); },
        [low = number(first), high = number(last), fallback = number(def)](std::int32_t value) {
            return value >= low && value <= high ? value : fallback;
        });
}

// An enumeration read into field and saved from it.
template <typename E>
TSettingEntry SettingChoice(const std::string& key, const std::string& name, E& field, E def, E first, E last)
{
    return SettingChoice<E>(key, name, def, first, last, [&field](E value) { field = value; },
                            [&field] { return field; });
}

}  // namespace zentaro
