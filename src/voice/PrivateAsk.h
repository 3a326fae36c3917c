// The push-to-talk private question.
// Placeholder until the voice features land: it keeps the question log and refuses to record, saying so.
#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

struct AskInFlight {
    QString text;
    QString state;
    bool operator==(const AskInFlight&) const = default;
};

class PrivateAsk : public QObject {
    Q_OBJECT
public:
    enum class Phase { Idle, Arming, Starting, Recording, Ending };

    explicit PrivateAsk(QObject* parent = nullptr);

    Phase phase() const { return phase_; }
    QString transcript() const { return {}; }
    std::optional<QString> problem() const { return problem_; }
    QList<AskInFlight> inFlight() const { return {}; }

    void arm();
    void finish() {}
    void cancel() {}

    // Returns the notebook's current call id, so a question is filed under it.
    static std::function<std::optional<QString>()> notebookCall;

signals:
    void changed();

private:
    Phase phase_ = Phase::Idle;
    std::optional<QString> problem_;
};
