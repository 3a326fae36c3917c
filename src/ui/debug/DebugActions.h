// What the debug window's rows do, apart from the window: simulated agent records written into the
// notebook log (pointing calls/current at "debug" when no call is followed), the last card read out as
// if said on the call, the recorded call replayed through `kiv replay`, the notebook docked or popped
// out, boot phases staged in memory, and a test private question. It uses the same services the agent
// side and the user's actions reach, so the rest of the app cannot tell.
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class PreviewModel;

class DebugActions : public QObject {
    Q_OBJECT
public:
    explicit DebugActions(PreviewModel& model, QObject* parent = nullptr);

    // The simulated records: a note with a link and a copy action, one with something to do, an alert,
    // a topic ("Reviewing PR #412" on an empty notebook, else "Flaky CI on main") and the research
    // status (set when there is none, else cleared).
    static QJsonObject note();
    static QJsonObject noteWithSomethingToDo();
    static QJsonObject alert();
    QJsonObject topic() const;
    QJsonObject research() const;
    // A note gets a fresh id and its empty lists and alert flag; other records stay as they are.
    static QJsonObject completed(QJsonObject record);

    // Completes the record, follows the "debug" call when none is followed, appends it and shows the
    // notebook without activating the app.
    void write(const QJsonObject& record);
    // Hands "so it says <the last note's title> which is good to know" to the read-aloud detection.
    void readLastNoteOut();
    void toggleDock();
    // Plays the recorded review call into the notebook from `from` (100000: everything at once); does
    // nothing while a replay runs.
    void replay(int from);
    bool replaying() const { return replaying_; }
    // The arguments `kiv` is given.
    static QStringList replayArguments(const QString& fixture, int from);

    // Stages a boot phase, or with none clears the staged one.
    void stage(const std::optional<QString>& phase, const QString& detail = {});
    // Appends a test question to asks.ndjson, hands it to kiv-ask and shows it ending.
    void testAsk();
    static QString testQuestion();

    // The row titles that follow the state.
    QString replayTitle() const;
    QString researchTitle() const;
    QString dockTitle() const;
    // The followed call's log, relative to the data root with "~", or "No log yet".
    QString logLine() const;

signals:
    void replayingChanged();

private:
    void setReplaying(bool replaying);

    PreviewModel& model_;
    bool replaying_ = false;
};
