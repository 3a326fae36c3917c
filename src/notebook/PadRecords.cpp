#include "notebook/PadRecords.h"

#include <QJsonArray>

namespace {

// A record's value under `key` when it is a JSON string, else "".
QString textOf(const QJsonObject& item, QLatin1StringView key) {
    const QJsonValue value = item.value(key);
    return value.isString() ? value.toString() : QString();
}

// The value as a list of strings, or nothing when it is not an array holding strings only.
QStringList stringsOf(const QJsonValue& value) {
    if (!value.isArray()) return {};
    QStringList strings;
    const QJsonArray array = value.toArray();
    strings.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isString()) return {};
        strings.append(element.toString());
    }
    return strings;
}

} // namespace

std::optional<PadLink> PadLink::from(const QJsonValue& item) {
    if (!item.isObject()) return std::nullopt;
    const QJsonObject object = item.toObject();
    const QJsonValue title = object.value(QLatin1StringView("title"));
    const QJsonValue url = object.value(QLatin1StringView("url"));
    if (!title.isString() || !url.isString()) return std::nullopt;
    const QString address = url.toString();
    if (!address.startsWith(QLatin1StringView("http"), Qt::CaseSensitive)) return std::nullopt;
    return PadLink{title.toString(), address};
}

std::optional<PadAction> PadAction::from(const QJsonObject& item) {
    const QJsonValue label = item.value(QLatin1StringView("label"));
    if (!label.isString()) return std::nullopt;
    PadAction action;
    action.label = label.toString();
    if (action.label.isEmpty()) return std::nullopt;
    const QJsonValue type = item.value(QLatin1StringView("type"));
    if (!type.isString()) return std::nullopt;
    const QString kind = type.toString();
    if (kind == QLatin1StringView("copy")) {
        action.kind = Kind::Copy;
        action.text = textOf(item, QLatin1StringView("text"));
    } else if (kind == QLatin1StringView("email")) {
        action.kind = Kind::Email;
        action.to = textOf(item, QLatin1StringView("to"));
        action.subject = textOf(item, QLatin1StringView("subject"));
        action.body = textOf(item, QLatin1StringView("body"));
    } else if (kind == QLatin1StringView("open")) {
        action.kind = Kind::Open;
        action.url = textOf(item, QLatin1StringView("url"));
    } else if (kind == QLatin1StringView("do")) {
        action.kind = Kind::Run;
        action.prompt = textOf(item, QLatin1StringView("prompt"));
    } else {
        return std::nullopt;
    }
    return action;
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
    return {};
}

std::optional<PadOption> PadOption::from(const QJsonObject& item) {
    const QJsonValue name = item.value(QLatin1StringView("name"));
    if (!name.isString()) return std::nullopt;
    PadOption option;
    option.name = name.toString();
    if (option.name.isEmpty()) return std::nullopt;
    option.pros = stringsOf(item.value(QLatin1StringView("pros")));
    option.cons = stringsOf(item.value(QLatin1StringView("cons")));
    option.state = stateFrom(textOf(item, QLatin1StringView("state"))).value_or(State::Open);
    return option;
}

QList<PadOption> PadOption::list(const QJsonValue& value) {
    if (!value.isArray()) return {};
    const QJsonArray array = value.toArray();
    QList<PadOption> options;
    options.reserve(array.size());
    for (const QJsonValue& element : array) {
        // One stray value spoils the list: it is not a list of option items any more.
        if (!element.isObject()) return {};
        if (auto option = from(element.toObject())) options.append(std::move(*option));
    }
    return options;
}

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

PadEntry PadEntry::card(const PadNote& note) {
    PadEntry entry;
    entry.kind = Kind::Note;
    entry.note = note;
    return entry;
}

QList<PadLink> PadLink::list(const QJsonValue& value) {
    // Read through a const array: a loop over the temporary would detach it, copying it whole.
    const QJsonArray array = value.toArray();
    QList<PadLink> links;
    links.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (auto link = from(element)) links.append(std::move(*link));
    }
    return links;
}

QList<PadAction> PadAction::list(const QJsonValue& value) {
    const QJsonArray array = value.toArray();
    QList<PadAction> actions;
    actions.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isObject()) continue;
        if (auto action = from(element.toObject())) actions.append(std::move(*action));
    }
    return actions;
}
