/*
 * Writes a TDockZone as a tagged, versioned QDataStream record and reads it back. Reading refuses
 * anything whose header, counts, area values, tab indexes or names break that layout. The stream
 * holds the magic and version, then the area count, then each area's value and group count, then
 * each group's front-tab index, name count and names.
 */
#include "ui/docking/dock_zone.h"

#include <QDataStream>
#include <QIODevice>

namespace zentaro {

namespace {

constexpr quint32 kMagic = 0x5A444B5A;  // "ZKDZ"
constexpr quint16 kVersion = 1;
// Far above any real layout; only there to refuse absurd counts before
// allocating for them.
constexpr qint32 kMaxCount = 256;

bool IsDockArea(qint32 value)
{
    return value == Qt::LeftDockWidgetArea || value == Qt::RightDockWidgetArea ||
           value == Qt::TopDockWidgetArea || value == Qt::BottomDockWidgetArea;
}

}  // namespace

QByteArray EncodeDockZone(const TDockZone& zone)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    // The stream version is fixed so the byte layout of the counts and strings does not change
    // with the Qt version the program runs on.
    out.setVersion(QDataStream::Qt_6_0);
    out << kMagic << kVersion << static_cast<qint32>(zone.Areas.size());
    for (const TDockZoneArea& area : zone.Areas) {
        out << static_cast<qint32>(area.Area) << static_cast<qint32>(area.Groups.size());
        for (const TDockZoneGroup& group : area.Groups) {
            out << static_cast<qint32>(group.Current) << static_cast<qint32>(group.Names.size());
            for (const QString& name : group.Names)
                out << name;
        }
    }
    return data;
}

std::optional<TDockZone> DecodeDockZone(const QByteArray& data)
{
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint16 version = 0;
    qint32 areaCount = -1;
    in >> magic >> version >> areaCount;
    // A zone holds at most the four dock areas, so a count above 4 is refused before anything is
    // read.
    if (in.status() != QDataStream::Ok || magic != kMagic || version != kVersion || areaCount < 0 ||
        areaCount > 4)
        return std::nullopt;

    TDockZone zone;
    for (qint32 a = 0; a < areaCount; ++a) {
        qint32 area = 0;
        qint32 groupCount = -1;
        in >> area >> groupCount;
        // IsDockArea refuses combined or empty area values. A read past the end of the data leaves
        // the status not Ok.
        if (in.status() != QDataStream::Ok || !IsDockArea(area) || groupCount < 0 || groupCount > kMaxCount)
            return std::nullopt;
        TDockZoneArea zoneArea;
        zoneArea.Area = static_cast<Qt::DockWidgetArea>(area);
        for (qint32 g = 0; g < groupCount; ++g) {
            TDockZoneGroup group;
            qint32 nameCount = -1;
            in >> group.Current >> nameCount;
            // A group needs at least one name and a front index among them: two names with Current
            // 2 are refused.
            if (in.status() != QDataStream::Ok || nameCount <= 0 || nameCount > kMaxCount ||
                group.Current < 0 || group.Current >= nameCount)
                return std::nullopt;
            for (qint32 n = 0; n < nameCount; ++n) {
                QString name;
                in >> name;
                if (in.status() != QDataStream::Ok || name.isEmpty())
                    return std::nullopt;
                group.Names.append(name);
            }
            zoneArea.Groups.push_back(std::move(group));
        }
        zone.Areas.push_back(std::move(zoneArea));
    }
    // Bytes left over after the last name also mark the data as foreign.
    if (!in.atEnd())
        return std::nullopt;
    return zone;
}

}  // namespace zentaro
