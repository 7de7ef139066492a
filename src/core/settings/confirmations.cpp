/*
 * Keeps the program's question definitions, stores each one's "ask or not" state and default
 * answer in the settings, and fills placeholders in question texts. Add builds the list in a fixed
 * order, and that order decides each definition's number; LoadFromRegistry and SaveToRegistry then
 * address definition n through a TRegistryEx opened under the same numbered key. Loading
 * overwrites only values that exist and can be read, so definitions keep what Add gave them
 * otherwise.
 */
#include "core/settings/confirmations.h"

#include "core/settings/registry_ex.h"

#include <cctype>
#include <optional>
#include <stdexcept>

namespace zentaro {

namespace {

std::string DefinitionKey(const std::string& key, std::size_t number)
{
    // With key "Options" and number 3 this gives "Options\Confirmation\3".
    return key + "\\Confirmation\\" + std::to_string(number);
}

// A damaged value must not stop the other definitions from loading.
std::optional<std::int32_t> ReadOptionalInteger(const TRegistryEx& reg, const std::string& name)
{
    // An absent value gives nullopt too, so the caller keeps the value it already has.
    if (!reg.ValueExists(name))
        return std::nullopt;
    try {
        return reg.ReadInteger(name);
    } catch (const ERegistryException&) {
        return std::nullopt;
    }
}

std::invalid_argument FormatError(const std::string& format)
{
    return std::invalid_argument("Neplatný formát textu \"" + format + "\".");
}

}  // namespace

TMsgDlgButtons::TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons)
{
    for (const TMsgDlgBtn b : buttons)
        FBits |= Bit(b);
}

void TConfirmMessage::Remember(int result)
{
    Enabled = false;
    DefaultAction = result;
}

std::string TConfirmMessage::DefaultActionText() const
{
    switch (DefaultAction) {
    case mrOk:
        return "Ok";
    case mrCancel:
        return "Zrušit";
    case mrYes:
        return "Ano";
    case mrNo:
        return "Ne";
    default:
        return {};
    }
}

TConfirmMessage& TConfirmMessageList::Add(const std::string& title, const std::string& text, int defaultAction,
                                          TMsgDlgButtons buttons)
{
    auto item = std::make_unique<TConfirmMessage>();
    // A question without a default action starts enabled; one with a default is answered silently
    // until switched on.
    item->Enabled = defaultAction == mrNone;
    item->Title = title;
    item->Text = text;
    item->Buttons = buttons;
    item->DefaultAction = defaultAction;
    FItems.push_back(std::move(item));
    // The definition lives in its own heap allocation, so this reference stays valid when later
    // Adds grow the vector.
    return *FItems.back();
}

void TConfirmMessageList::LoadFromRegistry(TKeyValueStore& root, const std::string& key)
{
    TRegistryEx reg(root);
    for (std::size_t n = 0; n < FItems.size(); ++n) {
        // OpenKey is asked to create the key; if even that fails, this definition keeps its
        // current values.
        if (!reg.OpenKey(DefinitionKey(key, n), true))
            continue;
        TConfirmMessage& m = *FItems[n];
        if (const auto enabled = ReadOptionalInteger(reg, "Enabled"))
            m.Enabled = *enabled != 0;
        if (const auto action = ReadOptionalInteger(reg, "DefaultAction"))
            m.DefaultAction = *action;
        reg.CloseKey();
    }
}

void TConfirmMessageList::SaveToRegistry(TKeyValueStore& root, const std::string& key) const
{
    TRegistryEx reg(root);
    for (std::size_t n = 0; n < FItems.size(); ++n) {
        if (!reg.OpenKey(DefinitionKey(key, n), true))
            continue;
        reg.WriteInteger("Enabled", FItems[n]->Enabled ? 1 : 0);
        reg.WriteInteger("DefaultAction", FItems[n]->DefaultAction);
        reg.CloseKey();
    }
}

std::string FormatText(const std::string& format, const std::vector<std::string>& args)
{
    std::string result;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            result += format[i];
            continue;
        }
        // A single '%' at the end of the text is a broken placeholder.
        if (++i >= format.size())
            throw FormatError(format);
        if (format[i] == '%') {
            result += '%';
            continue;
        }
        // Without an index a placeholder takes the argument after the last one used: "%1:s %s"
        // with {"a","b","c"} gives "b c".
        std::size_t index = next;
        if (std::isdigit(static_cast<unsigned char>(format[i]))) {
            index = 0;
            while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])))
                index = index * 10 + static_cast<std::size_t>(format[i++] - '0');
            // Digits must be followed by ':' and a type letter, so "%0s" or a text ending in "%0:"
            // throws.
            if (i >= format.size() || format[i] != ':' || ++i >= format.size())
                throw FormatError(format);
        }
        if (format[i] != 's' && format[i] != 'd')
            throw FormatError(format);
        if (index >= args.size())
            throw FormatError(format);
        // "%d" inserts the argument text unchanged, exactly like "%s".
        result += args[index];
        next = index + 1;
    }
    return result;
}

}  // namespace zentaro
