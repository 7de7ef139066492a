#pragma once

#include <string_view>

namespace zentaro {

// Whether an entered access code equals the expected one. The time taken
// depends only on the lengths, never on where the codes differ, so the code
// cannot be guessed byte by byte. An empty expected code matches nothing: an
// unset code must not open a mode to everyone whose password is empty.
// Thread: any.
bool AccessCodeMatches(std::string_view entered, std::string_view expected) noexcept;

}  // namespace zentaro
