/*
 * Hands JSON values to LogRecord through its Qt wrappers, so the rules for accepting links,
 * actions and options live there. The rest maps enum values to and from the log's words, renders
 * options as Markdown and builds entries whose ids depend on their kind. No state is kept between
 * calls.
 */
#include "notebook/PadRecords.h"

#include "notebook/LogRecord.h"

std::optional<PadLink> PadLink::from(const QJsonValue& item) {
    return LogRecord::link(LogRecord::QtValue(item));
}

QList<PadLink> PadLink::list(const QJsonValue& value) {
    return LogRecord::links(LogRecord::QtValue(value));
}

std::optional<PadAction> PadAction::from(const QJsonObject& item) {
    return LogRecord::action(LogRecord::QtObject(item));
}

QList<PadAction> PadAction::list(const QJsonValue& value) {
    return LogRecord::actions(LogRecord::QtValue(value));
}

QString PadAction::logType() const {
    switch (kind) {
    case Kind::Copy:
        return QStringLiteral("copy");
    case Kind::Email:
        return QStringLiteral("email");
    case Kind::Open:
        return QStringLiteral("open");
    case Kind::Run:
        return QStringLiteral("do");
    }
    // Reached only by a value outside the four kinds; with no default label, compilers can warn
    // here about a new Kind left unhandled.
    return {};
}

std::optional<PadOption> PadOption::from(const QJsonObject& item) {
    return LogRecord::option(LogRecord::QtObject(item));
}

QList<PadOption> PadOption::list(const QJsonValue& value) {
    return LogRecord::options(LogRecord::QtValue(value));
}

// A chosen "A" with pro "fast" gives "- **A** ✓", then "  - + fast"; the two-space indent nests
// pros and cons under their option. An empty list gives an empty string.
QString PadOption::markdown(const QList<PadOption>& options) {
    QStringList blocks;
    blocks.reserve(options.size());
    for (const PadOption& option : options) {
        QString block = QStringLiteral("- **") + option.name + QStringLiteral("**");
        if (option.state == State::Chosen) block += QStringLiteral(" \u2713");
        if (option.state == State::Dropped) block += QStringLiteral(" (dropped)");
        for (const QString& pro : option.pros)
            block += QStringLiteral("\n  - + ") + pro;
        for (const QString& con : option.cons)
            block += QStringLiteral("\n  - \u2212 ") + con;
        blocks.append(block);
    }
    return blocks.join(QLatin1Char('\n'));
}

// The match is exact and case-sensitive: "Chosen" gives nothing, which leaves the fallback to the
// caller.
std::optional<PadOption::State> PadOption::stateFrom(const QString& text) {
    if (text == QLatin1StringView("open")) return State::Open;
    if (text == QLatin1StringView("chosen")) return State::Chosen;
    if (text == QLatin1StringView("dropped")) return State::Dropped;
    return std::nullopt;
}

std::optional<PadActionState::Phase> PadActionState::phaseFrom(const QString& text) {
    if (text == QLatin1StringView("running")) return Phase::Running;
    if (text == QLatin1StringView("done")) return Phase::Done;
    if (text == QLatin1StringView("failed")) return Phase::Failed;
    return std::nullopt;
}

// The prefix keeps topic 3 ("topic:3") apart from a card whose id is "3" ("note:3").
QString PadEntry::id() const {
    if (kind == Kind::Topic) return QStringLiteral("topic:") + QString::number(index);
    return QStringLiteral("note:") + note.id;
}

PadEntry PadEntry::topic(int index, const QString& title, const QDateTime& at) {
    PadEntry entry;
    entry.kind = Kind::Topic;
    entry.index = index;
    entry.title = title;
    entry.at = at;
    return entry;
}

// The entry's own index, title and at keep their defaults; a card's time is in note.at.
PadEntry PadEntry::card(const PadNote& note) {
    PadEntry entry;
    entry.kind = Kind::Note;
    entry.note = note;
    return entry;
}
