// The one central model: owns every sub-model, wires the background workers to the main thread, keeps
// the state several views read (live calls, people, recent transcript lines, cards being shared), and
// pins the notebook log to the right call.
#pragma once

#include "core/SpokenLine.h"
#include "notebook/CardSharing.h"
#include "notebook/NotebookActions.h"
#include "setup/SetupChecks.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class AgentWatch;
class CallTranscript;
class CallWatcher;
class Notebook;
class NotebookLog;
class PrivateAsk;
struct PadNote;
struct PadShare;
class Recap;
class SpeechFollower;
class WarmAgent;

// The windows the model opens, drawn by the UI layer. Hooks left empty do nothing.
struct WindowHooks {
    std::function<void()> showSettings;
    std::function<void(const std::optional<QString>& step)> showSetup;
    std::function<void()> setupShowIfNeeded;
    std::function<void()> showDebug;
    std::function<void(bool summary)> showTranscript;
};

class PreviewModel : public QObject {
    Q_OBJECT
public:
    using Calls = QMap<QString, QString>;

    explicit PreviewModel(bool live, QObject* parent = nullptr);
    ~PreviewModel() override;

    bool live() const { return live_; }

    WarmAgent& warmAgent() { return *warmAgent_; }
    CallWatcher& callWatcher() { return *callWatcher_; }
    SpeechFollower& speechFollower() { return *speechFollower_; }
    Recap& recap() { return *recap_; }
    PrivateAsk& privateAsk() { return *privateAsk_; }
    CardSharing& cardSharing() { return *cardSharing_; }
    NotebookLog& notebookLog() { return *notebookLog_; }
    Notebook& notebook() { return *notebook_; }
    AgentWatch& agentWatch() { return *agentWatch_; }
    SetupChecks& setupChecks() { return *setupChecks_; }
    CallTranscript& transcript() { return *transcript_; }
    WindowHooks& windows() { return windows_; }

    const QSet<QString>& sharing() const { return sharing_; }
    void setSharing(const QSet<QString>& sharing);
    bool claudeMissing() const { return claudeMissing_; }
    void setClaudeMissing(bool missing);
    const Calls& calls() const { return calls_; }
    void setCalls(const Calls& calls);
    const QMap<QString, QStringList>& people() const { return people_; }
    void setPeople(const QString& call, const QStringList& names);
    const QList<SpokenLine>& peek() const { return peek_; }
    QList<std::pair<QString, QDateTime>>& recentSpeech() { return recentSpeech_; }

    // A finished transcript line of call `call`, kept for the transcript popover.
    void addLine(const QString& call, const SpokenLine& line);
    // The call watcher's report that build `env`'s call changed (nothing: the call ended).
    void callChanged(const QString& env, const std::optional<QString>& call);

    // Card actions (NotebookActions): runs the card's action at `index`; gives the card an up vote with
    // that source when it has none; one finished line of call speech, which may read recent cards out.
    void perform(const PadNote& card, int index);
    void inferVote(const PadNote& card, const QString& source);
    void heard(const QString& text);

    // Sharing a card with the call (CardSharing). Views showing the share mark redraw on callsChanged and
    // on the notebook log's callChanged, the two things canShare() reads.
    bool canShare() const;
    void share(const PadNote& card);

    // Opens the agent in a terminal (attached while it runs, else resuming its session); stops it.
    void openAgentInTerminal();
    void stopAgent();

    void showSettings();
    void showSetup(const std::optional<QString>& step = std::nullopt);
    void showDebug();
    void showTranscript(bool summary);

    // The newest UUID-named call folder holding a notebook log.
    static std::optional<QString> lastCall();
    // When a call's folder was made: its birth time, else its modification time, else the distant past.
    static QDateTime logDate(const QString& call);
    static QDateTime distantPast();

signals:
    void sharingChanged();
    void claudeMissingChanged();
    void callsChanged();
    void peopleChanged();
    void peekChanged();

private:
    static NotebookActions::Services actionServices();
    static CardSharing::Services sharingServices();
    static SetupChecks::Services setupServices();
    void wireLive();
    void pinToCalls(const Calls& previous);
    void shareEnded(const PadNote& card, const PadShare& outcome);

    bool live_;
    std::unique_ptr<WarmAgent> warmAgent_;
    std::unique_ptr<CallWatcher> callWatcher_;
    std::unique_ptr<SpeechFollower> speechFollower_;
    Recap* recap_;
    PrivateAsk* privateAsk_;
    std::unique_ptr<CardSharing> cardSharing_;
    QSet<QString> sharing_;
    bool claudeMissing_ = false;
    Calls calls_;
    QMap<QString, QStringList> people_;
    QList<SpokenLine> peek_;
    NotebookLog* notebookLog_;
    QList<std::pair<QString, QDateTime>> recentSpeech_;
    AgentWatch* agentWatch_;
    Notebook* notebook_;
    SetupChecks* setupChecks_;
    WindowHooks windows_;
    CallTranscript* transcript_;
};

// A link that opens a new e-mail; nothing when it does not parse.
std::optional<QUrl> mailto(const QString& to, const QString& subject, const QString& body);
// Whether a name is a UUID in its standard 36-character textual form.
bool isUUID(const QString& name);
