#pragma once

#include "core/export/record_export.h"
#include "core/format/ole_date.h"

#include <string>

namespace zentaro {

// Each writes a UTF-8 table with a header row. They return false when the job
// asked to stop (the caller drops the file).
bool WriteCsvSamples(const TExportSource& source, bool allSignals, TExportFile& file, TJobProgress* job);
bool WriteCsvEvents(const TExportSource& source, TExportFile& file, TJobProgress* job);
bool WriteCsvRides(const TExportSource& source, TExportFile& file, TJobProgress* job);

// A time as the tables write it: local ISO 8601 to the millisecond without a
// zone ("2025-01-01T13:05:09.250"); empty for a date outside the valid range.
std::string CsvTimeText(TDateTime time);

}  // namespace zentaro
