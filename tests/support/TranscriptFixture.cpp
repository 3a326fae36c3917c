/*
 * Builds test data in memory: designReview turns a small table of spoken lines into a call's JSON
 * document, and face paints a simple portrait.
 */
#include "support/TranscriptFixture.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

namespace TranscriptFixture {

QByteArray designReview(int extraLines) {
    struct Said {
        const char* speaker;
        int user;
        const char* text;
    };
    const Said said[] = {
        {"Priya Natarajan", 5117,
         "Thanks for joining. Let's walk through the capture rewrite, pipeline by pipeline."},
        {"Tomás Oyelaran", 6021, "The PR touches three pipelines: screen sharing, camera and audio."},
        {"Tomás Oyelaran", 6021, "Audio is the one with the most tests, so I'd land it first."},
        {"Sam Rivera", 4242, "What happens to audio latency with the new session?"},
        {"Tomás Oyelaran", 6021, "It buffers twenty milliseconds now, up from ten."},
        {"Priya Natarajan", 5117, "Then let's go with the ring buffer and add a flag for the rollout."},
    };
    QJsonArray lines;
    // Set in local time but written out in UTC, so the timestamps' text depends on the machine's
    // time zone while the local reading stays the same.
    const QDateTime start(QDate(2026, 3, 4), QTime(15, 41), Qt::LocalTime);
    int n = 0;
    auto add = [&](const Said& line) {
        // The counter runs on through the extra lines: the seventh line has n = 6, so it falls 450
        // seconds after the start, at 15:48:30.
        lines.append(QJsonObject{{"time", start.toUTC().addSecs(n * 75).toString(Qt::ISODateWithMs)},
                                 {"user_id", line.user},
                                 {"speaker", line.speaker},
                                 {"text", line.text}});
        ++n;
    };
    for (const Said& line : said)
        add(line);
    // The 6 below is the table's length and has to follow it when lines are added or removed.
    for (int i = 0; i < extraLines; ++i)
        add(said[i % 6]);
    return QJsonDocument(QJsonObject{{"call", "c1"}, {"lines", lines}}).toJson();
}

QImage face(const QColor& color) {
    QImage image(64, 64, QImage::Format_ARGB32);
    // A new QImage holds uninitialized pixels, so it is filled before anything is drawn.
    image.fill(color);
    QPainter painter(&image);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRect(20, 12, 24, 24));
    // Reaches down to row 79 of a 64-row image; the cut-off ellipse makes the shoulders.
    painter.drawEllipse(QRect(8, 40, 48, 40));
    return image;
}

} // namespace TranscriptFixture
