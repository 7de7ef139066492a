// The whole way through the window: the program records its simulator for
// 20 seconds with continuous saving every second and quits; the record, read
// back by zentaro-cli, holds what the simulator sent, and the window showed it.
#if defined(ZENTARO_PROGRAM_PATH) && defined(ZENTARO_CLI_PATH)

#include "core/card/error_codes.h"
#include "program_test_support.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <map>

namespace zentaro::test {
namespace {

QJsonObject ReadJson(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return document.object();
}

// Distinct colours in a rectangle of image.
int Colours(const QImage& image, const QRect& area)
{
    QSet<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

TEST(ProgramEndToEnd, TwentySecondsOfTheSimulatorEndUpInTheRecordAndTheWindow)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString data = temp.filePath(QStringLiteral("data"));
    const QString home = temp.filePath(QStringLiteral("home"));
    WriteRecordingHome(home, data);
    const QString reportFile = temp.filePath(QStringLiteral("simulator.json"));
    const QString screenshot = temp.filePath(QStringLiteral("window.png"));

    // Seed 6 drives a ride and card faults within the 20 seconds.
    TProgramProcess program(home, {"--simulator", "--simulator-seed", "6", "--simulator-report", reportFile.toStdString(),
                                   "--quit-after", "20", "--screenshot", screenshot.toStdString()});
    int status = -1;
    ASSERT_TRUE(program.Wait(std::chrono::seconds(120), status)) << "the run did not end on its own\n"
                                                                  << program.Err();
    ASSERT_EQ(status, 0) << program.Err();
    const std::string out = program.Out();
    const std::string prefix = "Záznam: ";
    const auto at = out.find(prefix);
    ASSERT_NE(at, std::string::npos) << out;
    const std::size_t from = at + prefix.size();
    const QString record = QString::fromStdString(out.substr(from, out.find('\n', from) - from));

    const QJsonObject sent = ReadJson(ReadText(reportFile).c_str());
    QProcess info;
    info.start(QStringLiteral(ZENTARO_CLI_PATH), {QStringLiteral("info"), record});
    ASSERT_TRUE(info.waitForFinished(60000));
    ASSERT_EQ(info.exitCode(), 0) << info.readAllStandardError().toStdString();
    const QJsonObject saved = ReadJson(info.readAllStandardOutput());
    std::cout << "simulator: " << QJsonDocument(sent).toJson(QJsonDocument::Compact).toStdString() << "\n";

    // Nothing was lost on the line, and the simulator ends on a whole period,
    // waiting until the port has read everything before the record is closed:
    // each state frame it sent is a sample.
    EXPECT_EQ(sent[QStringLiteral("lostBytes")].toInt(-1), 0);
    EXPECT_EQ(sent[QStringLiteral("corruptedFrames")].toInt(-1), 0);
    const int stateFrames = sent[QStringLiteral("stateFrames")].toInt();
    EXPECT_GT(stateFrames, 150);  // 10 a second
    EXPECT_EQ(saved[QStringLiteral("sampleCount")].toInt(), stateFrames);
    EXPECT_FALSE(saved[QStringLiteral("firmware")].toString().isEmpty());
    EXPECT_FALSE(saved[QStringLiteral("parameters")].toString().isEmpty());

    // A ride is a sample with a travel relay on up to the first without; the
    // simulator's ride runs from starting to stopping. A ride it began in its
    // last period is in the record unfinished.
    const QJsonArray rides = saved[QStringLiteral("rides")].toArray();
    int ended = 0;
    for (const auto& ride : rides)
        ended += ride.toObject()[QStringLiteral("endIndex")].toInt() >= 0 ? 1 : 0;
    ASSERT_GT(sent[QStringLiteral("ridesStarted")].toInt(), 0) << "the seed no longer drives a ride";
    EXPECT_EQ(rides.size(), sent[QStringLiteral("ridesStarted")].toInt());
    EXPECT_EQ(ended, sent[QStringLiteral("ridesEnded")].toInt());

    std::map<int, int> events;
    for (const auto& event : saved[QStringLiteral("events")].toArray())
        ++events[event.toObject()[QStringLiteral("error")].toInt()];
    const int warmResets = sent[QStringLiteral("warmResets")].toInt();
    const int phaseLosses = sent[QStringLiteral("phaseLosses")].toInt();
    EXPECT_EQ(events[msWarmReset], warmResets);
    EXPECT_EQ(events[msPositionLost], warmResets);  // the card finds its floor again after one
    EXPECT_EQ(events[msBlockingState], phaseLosses);
    EXPECT_EQ(events[msPhaseError], phaseLosses);
    EXPECT_EQ(events[msSafetyCircuitError], sent[QStringLiteral("safetyCircuitBreaks")].toInt());
    // A card error stays on the display for 30 periods and is an event in
    // each changed frame meanwhile: once at least, 30 times at most.
    int cardErrors = 0;
    for (const auto& [error, count] : events)
        if (error != msWarmReset && error != msPositionLost && error != msBlockingState && error != msPhaseError &&
            error != msSafetyCircuitError && error != msDataFrameReceiveBreak)
            cardErrors += count;
    const int shown = sent[QStringLiteral("cardErrorsShown")].toInt();
    EXPECT_GE(cardErrors, shown);
    EXPECT_LE(cardErrors, 30 * shown);

    // The window showed the data. In the default layout the chart's traces
    // fill the middle of the window, the graphic model the strip at the right
    // and the events table the bottom right corner; without data each is
    // white with at most a grid line or a frame.
    const QImage image(screenshot);
    ASSERT_FALSE(image.isNull()) << "no screenshot";
    // A first start is maximised: the window's inside fills the screen but
    // for its frame.
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    ASSERT_TRUE(image.width() > screen.width() - 20 && image.height() > screen.height() - 40)
        << image.width() << "x" << image.height() << " on " << screen.width() << "x" << screen.height()
        << ": the default layout changed, the regions below need a look";
    const auto region = [&image](double left, double top, double right, double bottom) {
        return QRect(QPoint(int(left * image.width()), int(top * image.height())),
                     QPoint(int(right * image.width()), int(bottom * image.height())));
    };
    EXPECT_GE(Colours(image, region(0.2, 0.15, 0.8, 0.55)), 6) << "chart";
    EXPECT_GE(Colours(image, region(0.915, 0.18, 0.985, 0.62)), 6) << "model";
    if (!saved[QStringLiteral("events")].toArray().isEmpty()) {
        EXPECT_GE(Colours(image, region(0.73, 0.68, 0.98, 0.8)), 6) << "events table";
    }
}

}  // namespace
}  // namespace zentaro::test

#endif
