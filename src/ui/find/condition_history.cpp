/*
 * Keeps a most-recent-first list of up to MaxCount search conditions in memory and stores it as
 * numbered text values below a sub-key of the settings key. Add reorders the list; Load and Save
 * move the whole list to and from the registry.
 */
#include "ui/find/condition_history.h"

#include <algorithm>

namespace zentaro {

namespace {

std::string SubKey(const std::string& key) { return key + "\\FindConditions"; }
std::string ValueName(std::size_t i) { return "Condition" + std::to_string(i); }

bool Blank(const std::string& text)
{
    // An empty string counts as blank too, since all_of holds over no characters.
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

}  // namespace

void TConditionHistory::Add(const std::string& condition)
{
    if (Blank(condition))
        return;
    // Removing an equal entry first keeps each condition once: adding "a" to [b, a, c] gives [a,
    // b, c]. An eleventh new condition drops the oldest.
    std::erase(FItems, condition);
    FItems.insert(FItems.begin(), condition);
    if (FItems.size() > MaxCount)
        FItems.resize(MaxCount);
}

void TConditionHistory::Load(TRegistryEx& reg, const std::string& key)
{
    FItems.clear();
    reg.OpenKey(SubKey(key), true);
    for (std::size_t i = 0; i < MaxCount; ++i) {
        const std::string name = ValueName(i);
        if (!reg.ValueExists(name))
            break;
        std::string condition;
        try {
            condition = reg.ReadString(name);
        } catch (const ERegistryException&) {
            break;
        }
        if (Blank(condition))
            break;
        // A hand-edited file may repeat one; it is offered once.
        if (std::find(FItems.begin(), FItems.end(), condition) == FItems.end())
            FItems.push_back(std::move(condition));
    }
}

void TConditionHistory::Save(TRegistryEx& reg, const std::string& key) const
{
    reg.OpenKey(SubKey(key), true);
    for (std::size_t i = 0; i < FItems.size(); ++i)
        reg.WriteString(ValueName(i), FItems[i]);
    // Values left over from a longer list are deleted; otherwise a later Load would read them on
    // after the current entries.
    for (std::size_t i = FItems.size(); i < MaxCount; ++i)
        if (reg.ValueExists(ValueName(i)))
            reg.DeleteValue(ValueName(i));
}

}  // namespace zentaro
