#pragma once

#include "core/comm/comm_pin.h"
#include "core/engine/monitoring.h"
#include "core/format/ole_date.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The texts of the communication monitor and the group-control frame list,
// apart from the widgets that show them.

namespace zentaro {

enum class TDataDisplayType { dtHex, dtDec, dtASCII, dtBin };

// The communication monitor's columns.
enum class TCommDataColumn { Time, Direction, Data };
inline constexpr int CommDataColumnCount = 3;

// Relative to the line: the adapter's pin sends what it read from the line
// and receives what is to be written, the frame pin sends what was received.
// So ddSend shows "Rx" and ddReceive "Tx".
const char* DirectionText(TDataDiretion direction);

// "hh:nn:ss.zzz".
std::string RecordTimeText(TDateTime time);

// A code point that trimming removes: a blank or a control character (C0,
// DEL, C1).
bool IsBlankOrControl(char32_t c);

// The bytes of a block in the chosen format, as UTF-8, without the blanks and
// control characters at either end of the whole text. ASCII shows each byte
// as the character of the Windows code page the card's texts use (1250);
// control characters inside the text stay.
std::string FormatDataText(std::span<const std::uint8_t> bytes, TDataDisplayType type);

// The bytes a send field stands for: the text without blanks and control
// characters at its ends and with runs of spaces made single, split at
// spaces; each piece that is a hexadecimal number below 256 gives one byte,
// any other piece is skipped. An empty field gives the single byte 00.
std::vector<std::uint8_t> ParseSendText(std::string_view text);

// The group-control list's columns: "Čas", "Index", "Zpráva", "Adresa", "Data".
enum class TGroupControlColumn { Time, Index, MessageType, Address, Data };
inline constexpr int GroupControlColumnCount = 5;
// Rows the group-control list keeps; the oldest goes beyond that.
inline constexpr int GroupControlMaxRows = 40;

// Every column of a group-control row but the time: the index of the record's
// newest sample (sampleCount - 1), the message type and the address in
// decimal, the three data bytes as upper-case hex pairs separated by spaces.
std::array<std::string, GroupControlColumnCount - 1> GroupControlRowTexts(const TGroupControlFrameData& data,
                                                                          std::int32_t sampleCount);

}  // namespace zentaro
