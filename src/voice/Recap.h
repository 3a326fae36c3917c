// The rolling recap of the last so many seconds of the call.
// Placeholder until the recap runner lands: no run ever starts, and it says so.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <optional>
#include <utility>

class Recap : public QObject {
    Q_OBJECT
public:
    struct Summary {
        QString body;
        QDateTime at;
        bool operator==(const Summary&) const = default;
    };

    explicit Recap(int seconds, QObject* parent = nullptr) : QObject(parent), seconds_(seconds) {}

    int seconds() const { return seconds_; }
    QString label() const;
    QString span() const;
    std::optional<std::pair<QString, QString>> source() const { return source_; }
    bool running() const { return false; }
    std::optional<Summary> summary() const { return std::nullopt; }
    std::optional<QString> problem() const { return problem_; }
    bool dirty = false;

    void callChanged(const QString& env, const std::optional<QString>& call);
    void pump(bool now);

signals:
    void changed();

private:
    int seconds_;
    std::optional<std::pair<QString, QString>> source_;
    std::optional<QString> problem_;
};
