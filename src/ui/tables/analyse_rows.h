#pragma once

#include "core/format/ole_date.h"

#include <QLocale>
#include <QString>

#include <array>

namespace zentaro {

class TCommMonitoringFrame;
class TCommSerialPort;
class TMonitoringLog;

// One line of the overview: its position and caption.
struct TAnalyseRow {
    int Index = 0;
    const char* Caption = "";  // UTF-8
};

inline constexpr int AnalyseRowCount = 16;
// The input buffer's fill level is shown only in debug mode.
inline constexpr int AnalyseDebugRow = 15;

// Every row in display order, the debug row last.
const std::array<TAnalyseRow, AnalyseRowCount>& AnalyseRows();
int AnalyseShownRowCount(bool debugMode);

// Where the overview reads its values; each may be missing. The record is
// not const: its change count is cached as it is read.
struct TAnalyseSources {
    TMonitoringLog* Log = nullptr;
    const TCommMonitoringFrame* Receiver = nullptr;
    const TCommSerialPort* Port = nullptr;
};

// The value of a row as it is now. Without a record only the station sums
// show (as "0"); the link counters describe the link, yet are left empty too.
QString AnalyseRowValue(int row, const TAnalyseSources& sources, const QLocale& locale);

// A sample time as the user's short date and long time, without a time zone
// (record times are local).
QString AnalyseDateTimeText(TDateTime time, const QLocale& locale);

}  // namespace zentaro
