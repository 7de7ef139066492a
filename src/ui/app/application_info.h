#pragma once

#include <cstdint>

namespace zentaro {

// What the program says about itself (title, About box, settings key).
struct TApplicationInfo {
    const char* Name = "Zentaro";
    std::uint8_t Identification = 1;
    std::uint8_t MajorVersion = 1;
    std::uint8_t MinorVersion = 14;
    std::uint8_t BugFixVersion = 7;
    const char* CompanyName = "Korvel";
    int ReleaseYear = 2012;
    int ReleaseMonth = 7;
    int ReleaseDay = 25;
    const char* RegistryKey = "\\Software\\Korvel\\Zentaro";
    const char* OldRegistryKey = "\\Software\\Dravent\\Zentaro";
    // Defaults of the "Homepage" and "EmailContact" settings.
    const char* DefaultHomepage = "https://www.example.com/zentaro";
    const char* DefaultEmailContact = "podpora@example.com";
};

inline constexpr TApplicationInfo ApplicationInfo{};

}  // namespace zentaro
