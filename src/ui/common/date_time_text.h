#pragma once

#include "core/format/ole_date.h"

#include <QLocale>
#include <QString>

namespace zentaro {

// A time as the windows write it: the system's short date and long time
// formats (without a time zone), so that the chart's axis, the tables and the
// model show one moment alike.
QString LocalDateText(const QLocale& locale, TDateTime time);
QString LocalTimeText(const QLocale& locale, TDateTime time);
// The date, a space and the time.
QString LocalDateTimeText(const QLocale& locale, TDateTime time);

}  // namespace zentaro
