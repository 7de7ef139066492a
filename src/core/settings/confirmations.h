#pragma once

#include "core/settings/key_value_store.h"

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace zentaro {

// Answers of a dialog; the numbers are what the settings store.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;

enum class TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel };

// A set of answer buttons.
class TMsgDlgButtons {
public:
    TMsgDlgButtons() = default;
    TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons);
    bool Contains(TMsgDlgBtn button) const { return (FBits & Bit(button)) != 0; }
    bool operator==(const TMsgDlgButtons&) const = default;

private:
    static unsigned Bit(TMsgDlgBtn button) { return 1u << static_cast<unsigned>(button); }
    unsigned FBits = 0;
};

// One question the program may ask, and whether the user still wants to be
// asked. Thread: the main thread.
struct TConfirmMessage {
    bool Enabled = true;
    std::string Title;
    // May hold %s / %d placeholders, see FormatText.
    std::string Text;
    TMsgDlgButtons Buttons;
    // Returned without asking while Enabled is false; mrNone means "ask anyway".
    int DefaultAction = mrNone;

    // Whether the question must be shown rather than answered from memory.
    bool MustAsk() const { return Enabled || DefaultAction == mrNone; }
    // The user ticked "do the same next time" and answered result.
    void Remember(int result);
    // Name of the default action for the options dialog.
    std::string DefaultActionText() const;
};

// The program's questions, numbered by position; the number is also the
// settings key. Owns its definitions. Thread: the main thread.
class TConfirmMessageList {
public:
    // Without a default action the question is asked; with one it is answered
    // silently until the user switches it on.
    TConfirmMessage& Add(const std::string& title, const std::string& text, int defaultAction,
                         TMsgDlgButtons buttons);

    std::size_t Count() const { return FItems.size(); }
    TConfirmMessage& operator[](std::size_t index) { return *FItems.at(index); }
    const TConfirmMessage& operator[](std::size_t index) const { return *FItems.at(index); }

    // For definition n the key is key + "\Confirmation\" + n with the values
    // "Enabled" (0 or 1) and "DefaultAction". Loading creates missing keys and
    // keeps the registered values where a value is missing or unreadable.
    void LoadFromRegistry(TKeyValueStore& root, const std::string& key);
    void SaveToRegistry(TKeyValueStore& root, const std::string& key) const;

private:
    std::vector<std::unique_ptr<TConfirmMessage>> FItems;
};

// Fills the placeholders of a question: "%s" and "%d" take the next argument,
// "%0:s" (any index) a given one, "%%" is a percent sign. Throws
// std::invalid_argument when an argument is missing or a placeholder is broken.
std::string FormatText(const std::string& format, const std::vector<std::string>& args);

}  // namespace zentaro
