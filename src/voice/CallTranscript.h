// The whole transcript of the current call with its title, as the kiv-transcript script prints them:
// read when the transcript window shows and every 5 s while it stays open, the title at most once a minute.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class QTimer;

struct CallTranscriptLine {
    int id = 0; // the line's position in the answer, from 0
    std::optional<QDateTime> time;
    std::optional<int> userId;
    QString speaker = QStringLiteral("?");
    QString text;
    bool operator==(const CallTranscriptLine&) const = default;
};

class CallTranscript : public QObject {
    Q_OBJECT
public:
    // Starts the script with these arguments; `answer` takes its whole standard output on the main
    // thread once it has ended. Gives a problem text when the script could not be started.
    using Runner = std::function<std::optional<QString>(const QStringList& arguments,
                                                        std::function<void(QByteArray)> answer)>;

    struct Setup {
        const Clock* clock = nullptr; // the system clock when null
        Runner run;                   // kiv-transcript in the scripts folder when empty
        int refreshMs = 5000;
    };

    static constexpr double titleSpacing = 60.0;

    explicit CallTranscript(QObject* parent = nullptr);
    explicit CallTranscript(Setup setup, QObject* parent = nullptr);
    ~CallTranscript() override;

    const QList<CallTranscriptLine>& lines() const { return lines_; }
    const std::optional<QString>& problem() const { return problem_; }
    bool loaded() const { return loaded_; }
    const std::optional<QString>& call() const { return call_; }
    const std::optional<QString>& title() const { return title_; }
    bool showsSummary() const { return showsSummary_; }
    void setShowsSummary(bool shows);
    bool refreshing() const { return timer_ != nullptr; }

    // Loads now and keeps loading every 5 s until stop().
    void start();
    void stop();
    // One round: the title when it is due, the transcript unless a request is still under way.
    void load();

    // The lines of an answer's "lines" array (anything else gives none).
    static QList<CallTranscriptLine> parseLines(const QJsonValue& lines);
    // Starts kiv-transcript from `scripts` through the login shell, its output read off the main thread.
    static Runner scriptRunner(const QString& scripts);

signals:
    void changed();

private:
    void loadTitle();
    bool runScript(const QStringList& arguments, std::function<void(CallTranscript&, QByteArray)> handler);
    void finish(const QByteArray& answer);
    void finishTitle(const QByteArray& answer);
    void setProblem(const std::optional<QString>& problem);

    Setup setup_;
    QList<CallTranscriptLine> lines_;
    std::optional<QString> problem_;
    bool loaded_ = false;
    std::optional<QString> call_;
    std::optional<QString> title_;
    bool titleRunning_ = false;
    QDateTime titleAsked_;
    bool showsSummary_ = false;
    bool running_ = false;
    std::unique_ptr<QTimer> timer_;
};
