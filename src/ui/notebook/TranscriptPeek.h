// The transcript popover: what was said on the call in the last five minutes, grouped into turns of one
// speaker with a short name, a colour per speaker and the time the turn began; refreshed every 2 s and
// kept scrolled to the newest line. A fixed sample replaces the live lines for pictures.
#pragma once

#include "core/SpokenLine.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <optional>

class Clock;
class PreviewModel;
class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;

class TranscriptPeek : public QWidget {
public:
    static constexpr QSize contentSize{380, 460};

    // One speaker's stretch of speech, timed and identified by its first line.
    struct Turn {
        int id = 0;
        QString speaker;
        QDateTime at;
        QStringList text;
        bool operator==(const Turn&) const = default;
    };

    // What a refresh shows: the turns, each with its speaker's short name and colour.
    struct Row {
        Turn turn;
        QString name; // upper case
        QColor ink;
        bool operator==(const Row&) const = default;
    };

    explicit TranscriptPeek(PreviewModel& model, std::optional<QList<SpokenLine>> sample = std::nullopt,
                            QWidget* parent = nullptr);

    // A line joins the last turn while the same speaker talks on less than 90 s after the turn began.
    static QList<Turn> turns(const QList<SpokenLine>& lines);
    // First names, unless two names share a first word: then "Ann L." for Ann Lee; "Someone" for no name.
    static QMap<QString, QString> shortNames(const QSet<QString>& names);
    static const QList<QColor>& inks();
    // The sample whole, else the live lines less than 300 s older than the newest one.
    static QList<SpokenLine> shownLines(const QList<SpokenLine>& peek,
                                        const std::optional<QList<SpokenLine>>& sample);
    static QList<Row> rows(const QList<SpokenLine>& shown);

    // Recomputes what is shown from the model (or the sample).
    void refresh();
    const QList<Row>& shownRows() const { return rows_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // Whether the view shows its end (the "peek-end" spacer at the bottom).
    bool atEnd() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void scrollToEnd(bool animated);

    PreviewModel& model_;
    std::optional<QList<SpokenLine>> sample_;
    QList<Row> rows_;
    std::optional<int> lastId_;
    bool shownOnce_ = false;
    QScrollArea* scroll_;
    QWidget* column_;
    QVBoxLayout* turnsLayout_;
    QVariantAnimation* scrollAnimation_;
    QTimer timer_;
};
