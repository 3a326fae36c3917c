// The recap's summary on the transcript page: "The last 60 seconds" with the time it was made, then
// each paragraph and list item of the summary as a numbered line.
#pragma once

#include <QDateTime>
#include <QStringList>
#include <QWidget>

class QLabel;
class QVBoxLayout;

class SummaryList : public QWidget {
public:
    SummaryList(const QString& span, const QString& text, const QDateTime& at, QWidget* parent = nullptr);

    // Rebuilds only what changed.
    void set(const QString& span, const QString& text, const QDateTime& at);
    const QStringList& items() const { return items_; }
    QString heading() const;

private:
    QLabel* heading_;
    QLabel* asOf_;
    QVBoxLayout* itemsLayout_;
    QString text_;
    QStringList items_;
};
