/*
 * Maps each overview row to its text. A fixed table holds the sixteen rows with their captions,
 * each Index equal to its position. AnalyseRowValue picks the value by that index: four rows sum
 * per-station counters, and the rest read the record, the receiver or the port. Date rows go
 * through AnalyseDateTimeText, which formats a record time as the locale's short date and long
 * time with the zone dropped.
 */
#include "ui/tables/analyse_rows.h"

#include "core/comm/comm_monitoring_frame.h"
#include "core/comm/comm_serial_port.h"
#include "core/format/prefix_multiplier.h"
#include "core/record/monitoring_log.h"

#include <QDateTime>

#include <cstdint>

namespace zentaro {

namespace {

// Each Index matches its array position, which AnalyseRowValue switches on; the last entry is the
// debug row, left out of non-debug listings.
constexpr std::array<TAnalyseRow, AnalyseRowCount> kRows = {{
    {0, "Příchozích signálových rámců"},
    {1, "Příchozích změn signálových rámců"},
    {2, "Uložených signálových rámců"},
    {3, "Uložených změn signálových rámců"},
    {4, "Přijatých rámců"},
    {5, "Rámců s chybným CRC"},
    {6, "Přijatých bajtů"},
    {7, "Odeslaných bajtů"},
    {8, "Celkem jízd"},
    {9, "Projetých stanic"},
    {10, "Čas prvního spuštění"},
    {11, "Čas posledního ukončení"},
    {12, "Počet událostí"},
    {13, "Objem dat záznamu"},
    {14, "Generováno ve verzi"},
    {15, "Obsazenost příchozího bufferu"},
}};

// The engine counts per station; only the sums mean anything here.
template <typename Field>
QString FloorSum(const TMonitoringLog* log, Field field)
{
    // Without a record the loop is skipped and the row reads "0".
    std::int64_t sum = 0;
    if (log != nullptr)
        for (const TFloorInfo& info : log->FloorInfo)
            sum += info.*field;
    return QString::number(sum);
}

}  // namespace

const std::array<TAnalyseRow, AnalyseRowCount>& AnalyseRows() { return kRows; }

// The debug row is last in the table, so non-debug mode shows the first 15 of 16.
int AnalyseShownRowCount(bool debugMode) { return debugMode ? AnalyseRowCount : AnalyseRowCount - 1; }

QString AnalyseDateTimeText(TDateTime time, const QLocale& locale)
{
    const TDateTimeParts p = DecodeDateTime(time);
    const QDateTime value(QDate(p.Year, p.Month, p.Day), QTime(p.Hour, p.Minute, p.Second, p.MilliSecond));
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // Removing 't' drops the time zone from the long format: "HH:mm:ss t" becomes "HH:mm:ss ", and
    // trimmed() below removes the trailing space.
    timeFormat.remove(QLatin1Char('t'));
    return locale.toString(value.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(value.time(), timeFormat.trimmed());
}

QString AnalyseRowValue(int row, const TAnalyseSources& sources, const QLocale& locale)
{
    TMonitoringLog* log = sources.Log;
    // The station sums are handled first because they have a value even without a record.
    switch (row) {
    case 0: return FloorSum(log, &TFloorInfo::FrameCaptured);
    case 1: return FloorSum(log, &TFloorInfo::FrameChanged);
    case 8: return FloorSum(log, &TFloorInfo::StopCount);
    case 9: return FloorSum(log, &TFloorInfo::CrossCount);
    default: break;
    }
    // Every remaining row needs the record; without one, even the link counters stay empty.
    if (log == nullptr)
        return {};
    const TTimeSampleList& samples = log->TimeSamples();
    switch (row) {
    case 2: return QString::number(samples.Count());
    case 3: return QString::number(log->ChangesCount());
    case 4: return sources.Receiver ? QString::number(sources.Receiver->ReceivedFrameCount) : QString();
    case 5: return sources.Receiver ? QString::number(sources.Receiver->CRCErrorCount) : QString();
    case 6: return sources.Port ? QString::number(sources.Port->RxCount) + QStringLiteral(" B") : QString();
    case 7: return sources.Port ? QString::number(sources.Port->TxCount) + QStringLiteral(" B") : QString();
    // The first and last samples give the record's start and end times; an empty sample list shows
    // nothing.
    case 10: return samples.Empty() ? QString() : AnalyseDateTimeText(samples[0].Time, locale);
    case 11: return samples.Empty() ? QString() : AnalyseDateTimeText(samples.Last().Time, locale);
    case 12: return QString::number(log->Events().size());
    case 13: {
        // The size estimate gets an SI prefix and the locale's decimal separator.
        const TPrefixMultiplier prefix(locale.decimalPoint().toStdString());
        return QString::fromStdString(
            prefix.Add(static_cast<double>(log->SizeEstimation()), SIPrefixTable, "B", 3));
    }
    // int{} makes arg format both parts as numbers; for example, versions 2 and 7 give "2.7".
    case 14: return QStringLiteral("%1.%2").arg(int{log->MajorVersion}).arg(int{log->MinorVersion});
    case 15:
        // Fill level over capacity, for example "120 / 4096 B".
        return sources.Port ? QStringLiteral("%1 / %2 B").arg(sources.Port->InBuffUsed()).arg(sources.Port->InSize())
                            : QString();
    default: return {};
    }
}

}  // namespace zentaro
