#include "core/export/csv_export.h"

#include "core/base/job_progress.h"
#include "core/card/error_codes.h"
#include "core/card/signal_access.h"
#include "core/card/signal_catalogue.h"
#include "core/export/export_file.h"
#include "core/record/event_rows.h"
#include "core/record/monitoring_log.h"
#include "core/record/ride_values.h"

#include <charconv>
#include <iterator>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zentaro {

namespace {

constexpr std::string_view TimeCaption = "Čas";
constexpr std::size_t FlushSize = std::size_t{1} << 20;

void AppendDigits(std::string& out, std::int64_t value, int width)
{
    char digits[24];
    // Room for every int64, so to_chars cannot fail.
    char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    for (auto length = end - digits; length < width; ++length)
        out += '0';
    out.append(digits, end);
}

// "HH:MM:SS.mmm"; the hours of a duration go on past 24.
void AppendClock(std::string& out, std::int64_t milliseconds)
{
    AppendDigits(out, milliseconds / 3600000, 2);
    milliseconds %= 3600000;
    out += ':';
    AppendDigits(out, milliseconds / 60000, 2);
    milliseconds %= 60000;
    out += ':';
    AppendDigits(out, milliseconds / 1000, 2);
    out += '.';
    AppendDigits(out, milliseconds % 1000, 3);
}

// Rows collect in a string that goes to the file in large pieces: a row is a
// few dozen bytes, and every Write call costs more than appending them.
class TCsvText {
public:
    explicit TCsvText(TExportFile& file) : FFile(file) { FText.reserve(FlushSize + FlushSize / 8); }

    std::string& Text() { return FText; }

    // RFC 4180: quoted only when the field needs it.
    void Field(std::string_view field)
    {
        if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
            FText += field;
            return;
        }
        FText += '"';
        for (const char c : field) {
            if (c == '"')
                FText += '"';
            FText += c;
        }
        FText += '"';
    }

    void EndRow()
    {
        FText += "\r\n";
        if (FText.size() >= FlushSize)
            Flush();
    }

    void Flush()
    {
        FFile.Write(FText);
        FText.clear();
    }

private:
    TExportFile& FFile;
    std::string FText;
};

// Appends the ISO time of each row; the date changes seldom between rows, so
// its text is kept and only the time of day is formatted anew.
class TCsvTime {
public:
    void Append(std::string& out, TDateTime time)
    {
        if (!IsValidDate(time))
            return;
        const std::int64_t ms = DateTimeToMilliseconds(time);
        const std::int64_t day = ms / MSecsPerDay;
        if (day != FDay || FDate.empty()) {
            const TDateTimeParts parts = DecodeDateTime(time);
            FDate.clear();
            AppendDigits(FDate, parts.Year, 4);
            FDate += '-';
            AppendDigits(FDate, parts.Month, 2);
            FDate += '-';
            AppendDigits(FDate, parts.Day, 2);
            FDate += 'T';
            FDay = day;
        }
        out += FDate;
        AppendClock(out, ms % MSecsPerDay);
    }

private:
    std::int64_t FDay = 0;
    std::string FDate;
};

// Reports progress and polls for a cancel every ExportSamplesPerReport rows;
// false when the job asked to stop.
bool Continue(TJobProgress* job, std::size_t row, std::size_t rows)
{
    if (job == nullptr || row % ExportSamplesPerReport != 0)
        return true;
    job->SetProgress(static_cast<double>(row) / static_cast<double>(rows));
    return !job->GetTerminate();
}

// A table of the record's events or rides: the captions of columns, then
// one row per item in record order, cell(csv, item, column) writing each cell.
template <class TColumns, class TItems, class TCell>
bool WriteTable(TExportFile& file, const TColumns& columns, const TItems& items, TJobProgress* job, TCell cell)
{
    TCsvText csv(file);
    const int count = static_cast<int>(std::size(columns));
    for (int column = 0; column < count; ++column) {
        if (column > 0)
            csv.Text() += ',';
        csv.Field(columns[column].Caption);
    }
    csv.EndRow();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!Continue(job, i, items.size()))
            return false;
        for (int column = 0; column < count; ++column) {
            if (column > 0)
                csv.Text() += ',';
            cell(csv, *items[i], column);
        }
        csv.EndRow();
    }
    csv.Flush();
    return true;
}

}  // namespace

std::string CsvTimeText(TDateTime time)
{
    std::string text;
    TCsvTime().Append(text, time);
    return text;
}

bool WriteCsvSamples(const TExportSource& source, bool allSignals, TExportFile& file, TJobProgress* job)
{
    std::vector<TSignalAccess> columns;
    TCsvText csv(file);
    csv.Field(TimeCaption);
    for (const auto& signal : source.Signals) {
        if (!allSignals && !signal->Enable)
            continue;
        columns.push_back(TSignalAccess::Of(signal->StateGroup, signal->StateIndex));
        csv.Text() += ',';
        csv.Field(signal->Caption);
    }
    csv.EndRow();

    const TTimeSampleList& samples = source.Log.TimeSamples();
    const auto count = static_cast<std::size_t>(samples.Count());
    TCsvTime time;
    // The values of the current state, from the comma after the time to the
    // line end; a sample that shares its predecessor's state reuses them.
    std::string values;
    for (int i = 0; i < samples.Count(); ++i) {
        if (!Continue(job, static_cast<std::size_t>(i), count))
            return false;
        const TTimeSample& sample = samples[i];
        if (i == 0 || !sample.SharesStateWith(samples[i - 1])) {
            values.clear();
            const TCardState* state = sample.CardState();
            for (const TSignalAccess& column : columns) {
                values += ',';
                if (state != nullptr)
                    AppendDigits(values, column.Read(*state), 1);
            }
        }
        time.Append(csv.Text(), sample.Time);
        csv.Text() += values;
        csv.EndRow();
    }
    csv.Flush();
    return true;
}

bool WriteCsvEvents(const TExportSource& source, TExportFile& file, TJobProgress* job)
{
    TCsvTime time;
    const TEventTimeText timeText = [&time](TDateTime at) {
        std::string text;
        time.Append(text, at);
        return text;
    };
    // Every event, also of kinds the list hides: an export is the whole record.
    return WriteTable(file, EventListColumns, source.Log.Events(), job,
                      [&](TCsvText& csv, const TDeviceEvent& event, int column) {
                          csv.Field(EventText(source.Log, source.Codes, event, static_cast<TEventColumn>(column),
                                              timeText));
                      });
}

bool WriteCsvRides(const TExportSource& source, TExportFile& file, TJobProgress* job)
{
    TCsvTime time;
    return WriteTable(file, RideTableColumns, source.Log.RideHistory(), job,
                      [&](TCsvText& csv, const TDeviceRide& ride, int column) {
                          // Empty while the ride runs or when its sample is missing, as in the table.
                          const TRideValue value = RideValue(source.Log, ride, column);
                          if (value.State != TRideValueState::Known)
                              return;
                          if (value.IsTime)
                              time.Append(csv.Text(), value.Time);
                          else if (static_cast<TRideColumn>(column) != TRideColumn::Duration)
                              AppendDigits(csv.Text(), value.Integer, 1);
                          else if (value.Integer >= 0)  // the table leaves a negative one (clock set back) empty
                              AppendClock(csv.Text(), value.Integer);
                      });
}

}  // namespace zentaro
