// The notebook header's and docked tab's status texts: the agent's state, the work line, the idle line
// and the title, computed from a plain snapshot of the model at a given time, so they expire by age alone.
#pragma once

#include "core/AgentRecords.h"
#include "notebook/NotebookFold.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

class PreviewModel;

namespace HeaderStatus {

// Everything the texts read, copied out of the model and its sub-models.
struct Inputs {
    bool live = false;
    bool claudeMissing = false;
    QMap<QString, QString> calls;      // build name to live call id
    QMap<QString, QStringList> people; // call id to the full names on that call

    using Boot = BootState;
    std::optional<Boot> boot;  // the agent's reported phase
    bool bootIsStaged = false; // the debug window staged the phase

    using Line = AgentLine;
    std::optional<Line> lastLine; // the agent's newest transcript entry

    enum class AskPhase { Other, Starting, Recording };
    AskPhase askPhase = AskPhase::Other;
    QString askTranscript; // recognised so far while recording
    struct Question {
        QString text;
        QString state;
    };
    QList<Question> inFlight; // oldest first

    std::optional<QString> logCall;
    std::optional<QString> logTitle;
    using Status = NotebookStatus;
    std::optional<Status> logStatus;
    std::optional<QString> currentTopic; // the title of the log's current topic
};

enum class AgentState { Idle, Booting, Listening, Failed };

struct IdleLine {
    QString line;
    bool on = false; // the notebook is live: the header draws its title in ink
    bool operator==(const IdleLine&) const = default;
};

AgentState agentState(const Inputs& in, const QDateTime& now);
// What the agent or the private question is doing right now; nothing when neither is at work.
std::optional<QString> notebookWork(const Inputs& in, const QDateTime& now);
IdleLine notebookIdle(const Inputs& in, const QDateTime& now);
QString notebookTitle(const Inputs& in);
std::optional<QString> callTitle(const QStringList& names);
QString firstWords(const QString& text, int count);
// The work-line label of a boot phase; nothing for any other phase.
std::optional<QString> bootLabel(const QString& phase);

// The snapshot of the model's current state.
Inputs inputs(PreviewModel& model);

} // namespace HeaderStatus
