/*
 * Tests the dock zone codec. A sample zone with two areas must survive encoding and decoding, and
 * every cut or padded encoding must be refused. Records written by hand, holding values the
 * encoder never produces, must be refused too.
 */
#include "ui/docking/dock_zone.h"

#include <QDataStream>
#include <QIODevice>

#include <gtest/gtest.h>

namespace zentaro {
namespace {

TDockZone SampleZone()
{
    TDockZone zone;
    TDockZoneArea left;
    left.Area = Qt::LeftDockWidgetArea;
    left.Groups.push_back({1, {QStringLiteral("AnalyseForm"), QStringLiteral("FloorInfoForm")}});
    // The second group holds one name with a non-ASCII letter, and the top area has no groups at
    // all.
    left.Groups.push_back({0, {QStringLiteral("Historie jízd")}});
    TDockZoneArea top;
    top.Area = Qt::TopDockWidgetArea;
    zone.Areas = {left, top};
    return zone;
}

TEST(DockZone, DecodesWhatItEncoded)
{
    const TDockZone zone = SampleZone();
    const std::optional<TDockZone> decoded = DecodeDockZone(EncodeDockZone(zone));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, zone);

    // A zone with no areas still encodes to data that decodes.
    const std::optional<TDockZone> empty = DecodeDockZone(EncodeDockZone(TDockZone{}));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->Areas.empty());
}

TEST(DockZone, RefusesEveryTruncationAndTrailingBytes)
{
    const QByteArray data = EncodeDockZone(SampleZone());
    // Every prefix, the empty one included, must be refused.
    for (qsizetype length = 0; length < data.size(); ++length)
        EXPECT_FALSE(DecodeDockZone(data.left(length)).has_value()) << "length " << length;
    EXPECT_FALSE(DecodeDockZone(data + '\0').has_value());
}

// A record written by hand, to reach the values the encoder never writes.
QByteArray Handmade(quint32 magic, qint32 area, qint32 current, qint32 names)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    // Writes one area holding one group whose name count is names. The accepted case has current 0
    // and one name.
    out << magic << quint16(1) << qint32(1) << area << qint32(1) << current << names;
    for (qint32 i = 0; i < names; ++i)
        out << QStringLiteral("EventListForm");
    return data;
}

TEST(DockZone, RefusesValuesItNeverWrites)
{
    constexpr quint32 magic = 0x5A444B5A;
    ASSERT_TRUE(DecodeDockZone(Handmade(magic, Qt::LeftDockWidgetArea, 0, 1)).has_value());
    EXPECT_FALSE(DecodeDockZone(Handmade(magic + 1, Qt::LeftDockWidgetArea, 0, 1)).has_value());
    EXPECT_FALSE(DecodeDockZone(Handmade(magic, Qt::AllDockWidgetAreas, 0, 1)).has_value());
    // The current index must fall inside the group's names: 1 and -1 are out of range for one
    // name, and a group with no names is refused.
    EXPECT_FALSE(DecodeDockZone(Handmade(magic, Qt::LeftDockWidgetArea, 1, 1)).has_value());
    EXPECT_FALSE(DecodeDockZone(Handmade(magic, Qt::LeftDockWidgetArea, -1, 1)).has_value());
    EXPECT_FALSE(DecodeDockZone(Handmade(magic, Qt::LeftDockWidgetArea, 0, 0)).has_value());
    EXPECT_FALSE(DecodeDockZone(QByteArray(64, '\xff')).has_value());
}

}  // namespace
}  // namespace zentaro
