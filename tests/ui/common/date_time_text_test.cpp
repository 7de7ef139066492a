/*
 * Checks the local date and time texts of a fixed moment. In Czech the date follows the locale's
 * short format and the time reads 7:08:09, joined by one space in the combined text. In US English
 * the time keeps its AM marker but drops the zone name that the long format includes.
 */
#include "ui/common/date_time_text.h"

#include "core/format/ole_date.h"

#include <QDate>
#include <QLocale>

#include <gtest/gtest.h>

namespace zentaro {
namespace {

// 2024-03-05 07:08:09.
const TDateTime Moment = EncodeDateTime({2024, 3, 5, 7, 8, 9, 0});

TEST(DateTimeTextTest, CzechShortDateAndLongTimeWithoutAZone)
{
    const QLocale czech(QLocale::Czech, QLocale::Czechia);
    EXPECT_EQ(LocalDateText(czech, Moment), czech.toString(QDate(2024, 3, 5), QLocale::ShortFormat));
    EXPECT_EQ(LocalTimeText(czech, Moment), QStringLiteral("7:08:09"));
    EXPECT_EQ(LocalDateTimeText(czech, Moment), LocalDateText(czech, Moment) + QStringLiteral(" 7:08:09"));
}

// A long time format that names the zone loses it: the windows show local
// times only.
TEST(DateTimeTextTest, NoTimeZoneWhereTheLongFormatNamesOne)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // This precondition makes sure the locale's long time format really has the zone field t;
    // without it the test would show nothing.
    ASSERT_TRUE(english.timeFormat(QLocale::LongFormat).contains(QLatin1Char('t')));
    const QString text = LocalTimeText(english, Moment);
    EXPECT_TRUE(text.startsWith(QStringLiteral("7:08:09"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("AM"))) << text.toStdString();
}

}  // namespace
}  // namespace zentaro
