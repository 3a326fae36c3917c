// The notebook the user sees: the cards and topics of one call's notebook.jsonl, tailed every 0.2 s.
// Placeholder until the log model lands: it follows no file and folds nothing.
#pragma once

#include "voice/SpokenLine.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

struct PadNote;

class NotebookLog : public QObject {
    Q_OBJECT
public:
    explicit NotebookLog(QObject* parent = nullptr) : QObject(parent) {}

    std::optional<QString> call() const { return call_; }
    std::optional<QString> pinned() const { return pinned_; }
    void setPinned(const std::optional<QString>& pinned) { pinned_ = pinned; }
    void poll() {}
    void record(const SharedApp&) {}
    static QString url(const QString& call);

    std::function<void(const PadNote* card)> onArrival;

private:
    std::optional<QString> call_;
    std::optional<QString> pinned_;
};
