#include "ui/common/date_time_text.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace zentaro {

namespace {

QDateTime ToQDateTime(TDateTime time)
{
    const TDateTimeParts p = DecodeDateTime(time);
    return QDateTime(QDate(p.Year, p.Month, p.Day), QTime(p.Hour, p.Minute, p.Second, p.MilliSecond));
}

}  // namespace

QString LocalDateText(const QLocale& locale, TDateTime time)
{
    return locale.toString(ToQDateTime(time).date(), QLocale::ShortFormat);
}

QString LocalTimeText(const QLocale& locale, TDateTime time)
{
    // The long format names the time zone on some systems; the windows show
    // local times only.
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return locale.toString(ToQDateTime(time).time(), format.trimmed());
}

QString LocalDateTimeText(const QLocale& locale, TDateTime time)
{
    return LocalDateText(locale, time) + QLatin1Char(' ') + LocalTimeText(locale, time);
}

}  // namespace zentaro
