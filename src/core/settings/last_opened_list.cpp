/*
 * Keeps the list of recently opened files, newest first, with no path twice, and stores it as
 * values "File0", "File1" and so on under a subkey. Paths are compared case-blind, code point by
 * code point over UTF-8, so "Ž.mon" and "ž.mon" count as one file. AddItem moves the file to the
 * front, trims the list to FMaxCount and calls OnReloadMenu. Loading stops at the first value that
 * is missing, unreadable or empty.
 */
#include "core/settings/last_opened_list.h"

#include "core/settings/registry_ex.h"

#include <algorithm>

namespace zentaro {

namespace {

// Next code point of UTF-8 text; a byte that does not start a valid sequence
// stands for itself, so any byte string can be compared.
char32_t NextCodePoint(const std::string& text, std::size_t& pos)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    std::size_t length = 1;
    char32_t cp = lead;
    // Only lead bytes of valid sequences start a multibyte decode; 0xC0, 0xC1 and bytes above 0xF4
    // stay single bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07u;
    }
    if (length > 1) {
        // A sequence cut off by the end of the text decodes as its lead byte alone.
        if (pos + length > text.size()) {
            length = 1;
            cp = lead;
        } else {
            for (std::size_t i = 1; i < length; ++i) {
                // On a byte that is not a continuation only the lead is consumed, so the next byte
                // is decoded on its own.
                if ((byte(pos + i) & 0xC0u) != 0x80u) {
                    length = 1;
                    cp = lead;
                    break;
                }
                cp = (cp << 6) | (byte(pos + i) & 0x3Fu);
            }
        }
    }
    pos += length;
    return cp;
}

// Lower case of the letters file names use in practice: ASCII, Latin-1,
// Latin Extended-A (the Czech letters among them), basic Greek and Cyrillic.
char32_t FoldCase(char32_t c)
{
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 0x20;
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return (c % 2 == 0) ? c + 1 : c;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c % 2 == 1) ? c + 1 : c;
    if (c == 0x178)
        return 0xFF;
    if ((c >= 0x391 && c <= 0x3A9 && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    // Cyrillic capitals 0x400 to 0x40F have their small letters 0x50 higher.
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    return c;
}

std::string SubkeyPath(const std::string& key, const std::string& subkey)
{
    std::string path = key;
    // "Options" with subkey "X" becomes "\Options\X".
    if (path.empty() || path.front() != '\\')
        path.insert(path.begin(), '\\');
    return path + "\\" + subkey;
}

}  // namespace

bool TLastOpenedList::SamePath(const std::string& a, const std::string& b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (FoldCase(NextCodePoint(a, i)) != FoldCase(NextCodePoint(b, j)))
            return false;
    }
    // A path that is only a prefix of the other is not the same path.
    return i == a.size() && j == b.size();
}

void TLastOpenedList::AddItem(const std::string& FileName)
{
    std::erase_if(FItems, [&](const std::string& item) { return SamePath(item, FileName); });
    FItems.insert(FItems.begin(), FileName);
    // A negative FMaxCount counts as 0 and empties the list.
    const std::size_t limit = static_cast<std::size_t>(std::max<std::int32_t>(FMaxCount, 0));
    if (FItems.size() > limit)
        FItems.resize(limit);
    ReloadMenu();
}

void TLastOpenedList::ReloadMenu()
{
    if (OnReloadMenu)
        OnReloadMenu();
}

void TLastOpenedList::LoadFromRegistry(TKeyValueStore& Root, const std::string& Key)
{
    TRegistryEx reg(Root);
    reg.OpenKey(SubkeyPath(Key, RegistrySubkey), true);
    FItems.clear();
    // At most FMaxCount entries are read, even if more values are stored.
    for (std::int32_t i = 0; i < FMaxCount; ++i) {
        const std::string name = "File" + std::to_string(i);
        // A value of another type ends the list as a missing one does.
        if (!reg.ValueExists(name))
            break;
        std::string path;
        try {
            path = reg.ReadString(name);
        } catch (const ERegistryException&) {
            break;
        }
        if (path.empty())
            break;
        FItems.push_back(std::move(path));
    }
    ReloadMenu();
}

void TLastOpenedList::SaveToRegistry(TKeyValueStore& Root, const std::string& Key) const
{
    TRegistryEx reg(Root);
    reg.OpenKey(SubkeyPath(Key, RegistrySubkey), true);
    // Values are written in list order, so "File0" always holds the newest entry.
    for (std::size_t i = 0; i < FItems.size(); ++i)
        reg.WriteString("File" + std::to_string(i), FItems[i]);
}

}  // namespace zentaro
