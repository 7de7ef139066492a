#pragma once

#include <stdexcept>

namespace zentaro {

// The file is not a record file of a format this program reads.
class EWrongFileVersion : public std::runtime_error {
public:
    EWrongFileVersion() : std::runtime_error("Nepodporovaná verze souboru.") {}
};

// The file is a record file but its content is broken or cut short.
class EFileIntegrityError : public std::runtime_error {
public:
    EFileIntegrityError() : std::runtime_error("Chyba integrity souboru.") {}
};

// The record does not fit in the memory the process may take; the file may be
// sound.
class ERecordOutOfMemory : public std::runtime_error {
public:
    ERecordOutOfMemory() : std::runtime_error("Nedostatek paměti pro načtení záznamu.") {}
};

}  // namespace zentaro
