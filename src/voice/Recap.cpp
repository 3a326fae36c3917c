/*
 * Limits how often the recap script runs and ties its answers to the call they were made for.
 * Outside code sets `dirty` and calls pump, which starts a run, leaves one to a delayed trailing
 * pump, or does nothing. When a run ends, answered stores the result and pumps again for lines
 * that came meanwhile. All state is used on the main thread without locks, so a replaced scheduler
 * or launcher must call back there.
 */
#include "voice/Recap.h"

#include "core/JsonRead.h"
#include "core/KivHome.h"
#include "core/PavixCommands.h"
#include "platform/Clock.h"
#include "voice/ScriptRun.h"

#include <QJsonObject>
#include <QPointer>
#include <QTimer>

namespace {

// Far enough back that the first pump is not held up by the spacing.
QDateTime distantPast() {
    return QDateTime::fromMSecsSinceEpoch(-62135596800000LL, Qt::UTC);
}

} // namespace

Recap::Recap(int seconds, QObject* parent) : Recap(seconds, Setup{}, parent) {}

Recap::Recap(int seconds, Setup setup, QObject* parent)
    : QObject(parent), seconds_(seconds), setup_(std::move(setup)), lastStart_(distantPast()) {
    if (!setup_.clock) setup_.clock = &Clock::system();
    if (!setup_.after) {
        setup_.after = [this](double delay, std::function<void()> block) {
            // With `this` as context the timer is dropped when the recap is destroyed. Adding 0.5
            // rounds to the nearest millisecond.
            QTimer::singleShot(std::max(0, int(delay * 1000.0 + 0.5)), this, std::move(block));
        };
    }
    if (!setup_.launch) setup_.launch = scriptLauncher(Scripts::bin());
}

QString Recap::label() const {
    // Whole minutes drop the remainder: 119 gives "119s", 120 gives "2m" and 150 also gives "2m".
    return seconds_ <= 119 ? QString::number(seconds_) + "s" : QString::number(seconds_ / 60) + "m";
}

QString Recap::span() const {
    return seconds_ <= 119 ? QString::number(seconds_) + " seconds"
                           : QString::number(seconds_ / 60) + " minutes";
}

QDateTime Recap::now() const {
    return setup_.clock->now();
}

void Recap::callChanged(const QString& env, const std::optional<QString>& call) {
    if (!source_ && !call) return;
    if (source_ && call == source_->second) return;
    source_ = call ? std::optional(Source(env, *call)) : std::nullopt;
    // Lines of the old call must not start a run for the new one. A script already running goes
    // on, and answered drops its result; lastStart_ is kept, so the spacing holds across calls.
    dirty = false;
    trailing_.reset();
    // Both at once, so a view never shows the new call with the old call's summary.
    const bool change = summary_ || problem_;
    summary_.reset();
    problem_.reset();
    if (change) emit changed();
}

void Recap::pump(bool immediately) {
    if (!dirty || running_ || !source_) return;
    if (!immediately) {
        const double since = double(lastStart_.msecsTo(now())) / 1000.0;
        if (since < spacing) {
            // One trailing run is enough. After a start at 0 s, a pump at 5 s schedules it 10 s
            // ahead, and another at 9 s finds it pending and adds nothing.
            if (!trailing_) {
                const quint64 number = ++trailingCount_;
                trailing_ = number;
                QPointer<Recap> self(this);
                setup_.after(spacing - since, [self, number] {
                    if (!self || self->trailing_ != number) return;
                    // Cleared before pumping, so that a timer firing slightly early can schedule
                    // the remainder.
                    self->trailing_.reset();
                    self->pump(false);
                });
            }
            return;
        }
    }
    // Cleared before the launch, so lines arriving during the run mark it again and answered picks
    // them up. A failed start is therefore not retried until new lines come.
    dirty = false;
    lastStart_ = now();
    setRunning(true);
    const std::optional<QString> runCall = source_->second;
    QPointer<Recap> self(this);
    const std::optional<QString> problem =
        setup_.launch(seconds_, source_, [self, runCall](const QByteArray& answer) {
            if (self) self->answered(runCall, answer);
        });
    if (problem) {
        setRunning(false);
        setProblem(problem);
    }
}

void Recap::answered(const std::optional<QString>& runCall, const QByteArray& answer) {
    setRunning(false);
    const std::optional<QString> current = source_ ? std::optional(source_->second) : std::nullopt;
    // An answer for a call that has since been left is dropped.
    if (current == runCall) {
        const Outcome result = outcome(answer, now());
        if (const auto* summary = std::get_if<Summary>(&result)) {
            setSummary(*summary);
            setProblem(std::nullopt);
        } else {
            const QString& error = std::get<QString>(result);
            // The earlier summary stays in place beside the problem.
            setProblem(error);
            log_.error("recap failed: %s", qPrintable(error));
        }
    }
    pump(false);
}

Recap::Outcome Recap::outcome(const QByteArray& answer, const QDateTime& now) {
    const std::optional<QJsonObject> object = JsonRead::object(answer);
    if (!object) return QStringLiteral("The recap returned nothing.");
    // An error text wins over a body. An object with neither gives a summary with an empty body,
    // not a problem.
    if (object->value("error").isString()) return object->value("error").toString();
    return Summary{object->value("body").isString() ? object->value("body").toString() : QString(), now};
}

void Recap::setRunning(bool running) {
    if (running == running_) return;
    running_ = running;
    emit changed();
}

void Recap::setProblem(const std::optional<QString>& problem) {
    if (problem == problem_) return;
    problem_ = problem;
    emit changed();
}

void Recap::setSummary(const std::optional<Summary>& summary) {
    // The time is part of the comparison, so the same body from a later run still signals.
    if (summary == summary_) return;
    summary_ = summary;
    emit changed();
}

Recap::Launcher Recap::scriptLauncher(const QString& scripts) {
    return [scripts](int seconds, const std::optional<Source>& source,
                     std::function<void(QByteArray)> answer) -> std::optional<QString> {
        const QString script = scripts + QStringLiteral("/kiv-recap");
        if (!ScriptRun::isExecutable(script)) return QStringLiteral("kiv-recap not found");
        const auto failed =
            ScriptRun::start(PavixCommands::recap(script, seconds, source), std::move(answer));
        if (failed) return "Couldn't run the recap: " + *failed;
        // No value means the script was started; its result comes later through `answer`.
        return std::nullopt;
    };
}
