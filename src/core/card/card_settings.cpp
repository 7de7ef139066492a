/*
 * Saves and restores the user's settings for error codes and the signal view through TRegistryEx.
 * Each list position gets one numbered sub-key under a base path. Loading reads only the sub-keys
 * that exist, so positions without one keep their current or default values. The signal view is
 * rebuilt from copies of the defaults. Each position can name, through OriginalIndex, the default
 * signal it shows, which lets a saved view reorder the signals.
 */
#include "core/card/card_settings.h"

namespace zentaro {

void SaveErrorCodes(const TErrorCodeList& codes, TRegistryEx& registry, const std::string& keyPath)
{
    registry.OpenKey(keyPath, true);
    // The base is the opened key's path as the registry reports it, and each sub-key path is built
    // from it.
    const std::string base = registry.CurrentPath();
    for (std::size_t n = 0; n < codes.Count(); ++n) {
        // For n = 3 and a base of "Settings\Codes", the path is "\Settings\Codes\3".
        registry.OpenKey("\\" + base + "\\" + std::to_string(n), true);
        registry.WriteInteger("Color", static_cast<std::int32_t>(codes[n].Color));
        registry.WriteBool("VisibleInList", codes[n].VisibleInList);
    }
    // Reopening the base after the loop leaves the registry on keyPath rather than on the last
    // sub-key.
    registry.OpenKey("\\" + base, true);
}

void LoadErrorCodes(TErrorCodeList& codes, TRegistryEx& registry, const std::string& keyPath)
{
    const std::string base = registry.ResolvePath(keyPath);
    for (std::size_t n = 0; n < codes.Count(); ++n) {
        const std::string sub = "\\" + base + "\\" + std::to_string(n);
        // Only codes.Count() positions are looked for, so extra saved sub-keys are ignored. A
        // position without a sub-key keeps its current colour and visibility.
        if (!registry.KeyExists(sub))
            continue;
        registry.OpenKey(sub, false);
        // A value missing inside an existing sub-key falls back to colour 0 and visible.
        codes[n].Color = static_cast<TColor>(registry.ReadIntegerWithDefault("Color", 0));
        codes[n].VisibleInList = registry.ReadBoolWithDefault("VisibleInList", true);
    }
}

void SaveCustomStateView(const TCardOneStateList& list, TRegistryEx& registry, const std::string& keyPath)
{
    const std::string base = registry.ResolvePath(keyPath);
    for (std::size_t n = 0; n < list.Count(); ++n) {
        registry.OpenKey("\\" + base + "\\" + std::to_string(n), true);
        registry.WriteInteger("Color", static_cast<std::int32_t>(list[n].Color));
        registry.WriteBool("Enable", list[n].Enable);
        // OriginalIndex records which default signal this position shows, so a reordered view
        // reloads in the same order.
        registry.WriteInteger("OriginalIndex", list[n].OriginalIndex);
        registry.WriteInteger("DrawStyle", list[n].DrawStyle);
    }
}

std::unique_ptr<TCardOneStateList> LoadCustomStateView(const TCardOneStateList& defaults, TRegistryEx& registry,
                                                       const std::string& keyPath)
{
    auto view = std::make_unique<TCardOneStateList>();
    for (const auto& entry : defaults) {
        // A placeholder item is appended for each default and given that default through Assign.
        // The view therefore has defaults.Count() items whatever is saved.
        TCardOneState& copy = view->AddItem(0, {}, dsFill, true, sgOther, siMachineState, 2, 0, sdInternal, {});
        copy.Assign(entry.get());
    }
    const std::string base = registry.ResolvePath(keyPath);
    for (std::size_t n = 0; n < view->Count(); ++n) {
        const std::string sub = "\\" + base + "\\" + std::to_string(n);
        if (!registry.KeyExists(sub))
            continue;
        registry.OpenKey(sub, false);
        TCardOneState& item = (*view)[n];
        item.Color = static_cast<TColor>(registry.ReadIntegerWithDefault("Color", 0));
        item.Enable = registry.ReadBoolWithDefault("Enable", true);
        // A missing OriginalIndex defaults to the position itself. Position 0 saved with
        // OriginalIndex 5 takes the state index, group, count and caption of defaults[5]. An
        // out-of-range index keeps the same-position copy but still applies the colour and Enable
        // read. Duplicate indices are not checked, so two positions can show the same signal.
        const std::int32_t original = registry.ReadIntegerWithDefault("OriginalIndex", static_cast<std::int32_t>(n));
        if (original >= 0 && static_cast<std::size_t>(original) < defaults.Count()) {
            const TCardOneState& source = defaults[static_cast<std::size_t>(original)];
            item.OriginalIndex = original;
            item.StateIndex = source.StateIndex;
            item.StateGroup = source.StateGroup;
            item.StateCount = source.StateCount;
            item.Caption = source.Caption;
            const std::int32_t style = registry.ReadIntegerWithDefault("DrawStyle", source.DrawStyle);
            // A style number this program does not know keeps the default style.
            item.DrawStyle = style >= dsFill && style <= dsStaircase ? static_cast<TSignalDrawStyle>(style)
                                                                     : source.DrawStyle;
        }
    }
    return view;
}

}  // namespace zentaro
