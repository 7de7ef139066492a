#pragma once

#include "cli/json_writer.h"
#include "core/record/monitoring_log.h"

namespace zentaro::cli {

// Writes the members describing a record into the object the writer is in.
void WriteRecordMembers(TJsonWriter& json, TMonitoringLog& log, bool withSamples);

}  // namespace zentaro::cli
