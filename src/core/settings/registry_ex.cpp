/*
 * Reads and writes settings through a current key over a TKeyValueStore. Key arguments pass
 * through ResolvePath, which joins relative paths to the current key and normalises them, so the
 * store sees no empty segments and no leading or trailing '\'. Value operations use the current
 * key as it is. Typed readers go through Get or GetString and check the variant's alternative;
 * when that check fails, the WithDefault readers write the default back through the Write methods.
 */
#include "core/settings/registry_ex.h"

#include <functional>

namespace zentaro {

namespace {

// Drops empty segments: "\A\\B\" becomes "A\B", and "\" or "" becomes the empty root path. Running
// start up to path.size() lets the last segment be taken when no '\' follows it.
std::string Normalize(const std::string& path)
{
    std::string result;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start) {
            if (!result.empty())
                result += '\\';
            result.append(path, start, end - start);
        }
        start = end + 1;
    }
    return result;
}

// Booleans count as numbers, true as 1 and false as 0; a double or a text is not an integer.
std::optional<std::int32_t> AsInteger(const std::optional<TRegValue>& v)
{
    if (!v)
        return std::nullopt;
    if (const auto* i = std::get_if<std::int32_t>(&*v))
        return *i;
    if (const auto* b = std::get_if<bool>(&*v))
        return *b ? 1 : 0;
    return std::nullopt;
}

ERegistryException InvalidType(const std::string& name)
{
    return ERegistryException("Neplatný typ dat hodnoty '" + name + "'.");
}

}  // namespace

std::string TRegistryEx::ResolvePath(const std::string& key) const
{
    // With current key "A\B", "C" resolves to "A\B\C" and "\C" to "C".
    if (!key.empty() && key.front() == '\\')
        return Normalize(key);
    return Normalize(FCurrentKey + "\\" + key);
}

bool TRegistryEx::OpenKey(const std::string& key, bool canCreate)
{
    const std::string path = ResolvePath(key);
    // The current key changes only on success; when false is returned it stays as it was.
    if (!FStore.KeyExists(path)) {
        if (!canCreate)
            return false;
        FStore.CreateKey(path);
    }
    FCurrentKey = path;
    FKeyOpen = true;
    return true;
}

bool TRegistryEx::KeyExists(const std::string& key) const { return FStore.KeyExists(ResolvePath(key)); }

bool TRegistryEx::ValueExists(const std::string& name) const { return Get(name).has_value(); }

bool TRegistryEx::DeleteValue(const std::string& name) { return FStore.DeleteValue(FCurrentKey, name); }

bool TRegistryEx::DeleteKey(const std::string& key)
{
    const std::string path = ResolvePath(key);
    // The root cannot be deleted this way: an empty resolved path returns false.
    if (path.empty() || !FStore.KeyExists(path))
        return false;
    FStore.DeleteKey(path);
    return true;
}

std::vector<std::string> TRegistryEx::GetKeyNames() const { return FStore.SubKeyNames(FCurrentKey); }

std::vector<std::string> TRegistryEx::GetValueNames() const { return FStore.ValueNames(FCurrentKey); }

void TRegistryEx::CopyKey(const std::string& source, const std::string& destination)
{
    const std::string from = ResolvePath(source);
    const std::string to = ResolvePath(destination);
    if (!FStore.KeyExists(from))
        return;
    // Copying a key into its own subtree would never end.
    if (to == from || (to.size() > from.size() && to.compare(0, from.size(), from) == 0 && to[from.size()] == '\\'))
        throw ERegistryException("Klíč nelze zkopírovat do sebe sama.");
    // std::function lets the lambda call itself; each key's values are copied before its sub-keys
    // are descended into, and sub-key names are always listed from the source.
    std::function<void(const std::string&, const std::string&)> copy = [&](const std::string& f, const std::string& t) {
        FStore.CreateKey(t);
        for (const std::string& name : FStore.ValueNames(f))
            if (auto v = FStore.GetValue(f, name))
                FStore.SetValue(t, name, *v);
        for (const std::string& sub : FStore.SubKeyNames(f))
            copy(f + "\\" + sub, t + "\\" + sub);
    };
    copy(from, to);
}

std::optional<TRegValue> TRegistryEx::Get(const std::string& name) const { return FStore.GetValue(FCurrentKey, name); }

std::optional<std::string> TRegistryEx::GetString(const std::string& name) const
{
    // Over a text store its answer is final, nullopt included; other stores yield a value only
    // when it is stored as a std::string.
    if (const auto* texts = dynamic_cast<const TTextValueStore*>(&FStore))
        return texts->GetText(FCurrentKey, name);
    const auto v = Get(name);
    if (v)
        if (const auto* s = std::get_if<std::string>(&*v))
            return *s;
    return std::nullopt;
}

void TRegistryEx::Put(const std::string& name, const TRegValue& value) { FStore.SetValue(FCurrentKey, name, value); }

std::int32_t TRegistryEx::ReadInteger(const std::string& name) const
{
    if (auto i = AsInteger(Get(name)))
        return *i;
    throw InvalidType(name);
}

// Any non-zero integer reads as true; a stored bool reads through AsInteger as 1 or 0.
bool TRegistryEx::ReadBool(const std::string& name) const { return ReadInteger(name) != 0; }

std::string TRegistryEx::ReadString(const std::string& name) const
{
    if (auto s = GetString(name))
        return *s;
    throw InvalidType(name);
}

double TRegistryEx::ReadFloat(const std::string& name) const
{
    const auto v = Get(name);
    if (v)
        if (const auto* d = std::get_if<double>(&*v))
            return *d;
    throw InvalidType(name);
}

TRegBinary TRegistryEx::ReadBinaryData(const std::string& name) const
{
    const auto v = Get(name);
    if (v)
        if (const auto* b = std::get_if<TRegBinary>(&*v))
            return *b;
    throw InvalidType(name);
}

std::int32_t TRegistryEx::ReadIntegerWithDefault(const std::string& name, std::int32_t defaultValue)
{
    if (auto i = AsInteger(Get(name)))
        return *i;
    // A value of the wrong type is overwritten here too, not only a missing one.
    WriteInteger(name, defaultValue);
    return defaultValue;
}

bool TRegistryEx::ReadBoolWithDefault(const std::string& name, bool defaultValue)
{
    if (auto i = AsInteger(Get(name)))
        return *i != 0;
    WriteBool(name, defaultValue);
    return defaultValue;
}

std::string TRegistryEx::ReadStringWithDefault(const std::string& name, const std::string& defaultValue)
{
    if (auto s = GetString(name))
        return *s;
    WriteString(name, defaultValue);
    return defaultValue;
}

double TRegistryEx::ReadFloatWithDefault(const std::string& name, double defaultValue)
{
    // Only a stored double counts; an integer under this name is replaced by the default.
    const auto v = Get(name);
    if (v)
        if (const auto* d = std::get_if<double>(&*v))
            return *d;
    WriteFloat(name, defaultValue);
    return defaultValue;
}

}  // namespace zentaro
