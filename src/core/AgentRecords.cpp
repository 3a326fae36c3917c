/*
 * Parses the agent side's JSON records and transcript lines from bytes already in memory, and
 * reads small files under a size limit. The parsers share a few typed readers that treat a value
 * of the wrong type like a missing key. BootState and AgentInfo give nothing when a required field
 * is missing, while AgentRecord falls back to its defaults. For the transcript, AgentLine::last
 * walks a block backwards and lets AgentLine::parse judge each line.
 */
#include "core/AgentRecords.h"

#include "core/JsonRead.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace {

using JsonRead::object;

QString stringOr(const QJsonObject& object, const QString& key, const QString& fallback = {}) {
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : fallback;
}

std::optional<double> number(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isDouble()) return std::nullopt;
    return value.toDouble();
}

// JSON numbers arrive as doubles; an integer is one without a fraction that fits the target type.
template<typename Int> std::optional<Int> integer(const QJsonObject& object, const QString& key) {
    const auto value = number(object, key);
    if (!value || std::trunc(*value) != *value) return std::nullopt;
    // The minimum is a power of two and exact as a double, while the 64-bit maximum would round
    // up, so the upper bound is the negated minimum, excluded. For qint32, 2147483647 passes and
    // 2147483648 does not. Int must be signed: with a minimum of 0 the range would be empty.
    if (*value < double(std::numeric_limits<Int>::min()) ||
        *value >= -double(std::numeric_limits<Int>::min()))
        return std::nullopt;
    return Int(*value);
}

QDateTime fromSeconds(double seconds) {
    // Rounds to the nearest millisecond instead of cutting off: 1.0006 seconds becomes 1001 ms.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}

// An internet date-time: full date with dashes, "T", time with colons, optional fraction, and a zone
// designator ("Z" or an offset with a colon). Qt alone would also take a time without a zone.
std::optional<QDateTime> internetDate(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$)"));
    if (!form.match(text).hasMatch()) return std::nullopt;
    const QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    // The pattern checks only the shape; a month of 13 gets through it and is stopped here.
    if (!date.isValid()) return std::nullopt;
    return date;
}

// Texts the harness injects into the user's turn (command wrappers, skill preambles) are not the user.
bool isUserText(const QString& text) {
    // Trimming comes first so that leading blanks or newlines cannot hide the opening "<".
    const QString trimmed = text.trimmed();
    return !trimmed.isEmpty() && !trimmed.startsWith('<') &&
           !trimmed.startsWith("Base directory for this skill");
}

} // namespace

const QList<BootState::Step>& BootState::steps() {
    static const QList<Step> all = {
        {"starting", "Starting the agent"},
        {"finding_call", "Finding your call"},
        {"loading_wiki", "Reading your wiki"},
        {"connecting", "Joining the call"},
        {"catching_up", "Catching up on the call so far"},
    };
    return all;
}

std::optional<QString> BootState::label(const QString& phase) {
    for (const Step& step : steps())
        if (step.phase == phase) return step.label;
    return std::nullopt;
}

bool BootState::isBootPhase(const QString& phase) {
    return label(phase).has_value();
}

QDateTime BootState::runStart(const std::optional<BootState>& previous, const QString& phase,
                              const QDateTime& at) {
    // "starting" opens a new run even straight after another boot phase. From "connecting" to a
    // phase outside the list the old start is kept, but a further, different phase then takes its
    // own time, since its predecessor is no longer a boot phase.
    if (phase != "starting" && previous && (isBootPhase(previous->phase) || previous->phase == phase))
        return previous->startedAt;
    return at;
}

std::optional<BootState> BootState::parse(const QByteArray& bytes) {
    const auto json = object(bytes);
    if (!json) return std::nullopt;
    const QJsonValue phase = json->value("phase");
    const auto at = number(*json, "at");
    if (!phase.isString() || !at) return std::nullopt;
    const QDateTime when = fromSeconds(*at);
    return BootState{phase.toString(), stringOr(*json, "detail"), when, when};
}

std::optional<AgentInfo> AgentInfo::parse(const QByteArray& bytes) {
    const auto json = object(bytes);
    if (!json) return std::nullopt;
    const QJsonValue id = json->value("id");
    if (!id.isString()) return std::nullopt;
    AgentInfo info;
    info.id = id.toString();
    // "session_id" wins whenever the key is there, even with a value that is no string.
    const QString sessionKey =
        json->contains("session_id") ? QStringLiteral("session_id") : QStringLiteral("sessionId");
    info.sessionId = stringOr(*json, sessionKey, info.id);
    // A pid that is fractional or out of range is left empty and does not reject the whole record.
    info.pid = integer<qint32>(*json, "pid");
    info.cwd = stringOr(*json, "cwd");
    info.transcript = stringOr(*json, "transcript");
    return info;
}

std::optional<AgentLine> AgentLine::parse(const QByteArray& line, const QDateTime& now) {
    if (line.isEmpty()) return std::nullopt;
    const auto json = object(line);
    if (!json) return std::nullopt;
    const QString type = stringOr(*json, "type");
    const bool user = type == "user";
    if (!user && type != "assistant") return std::nullopt;
    const QJsonValue message = json->value("message");
    if (!message.isObject()) return std::nullopt;

    QDateTime at = now;
    if (const QJsonValue stamp = json->value("timestamp"); stamp.isString()) {
        // A missing or malformed timestamp leaves the entry at the caller's `now`.
        if (const auto parsed = internetDate(stamp.toString())) at = *parsed;
    }

    const QJsonValue content = message.toObject().value("content");
    std::optional<Kind> kind;
    if (content.isString()) {
        // Plain string content counts only for the user; an assistant entry needs an array of
        // blocks to yield a kind.
        if (user && isUserText(content.toString())) kind = Kind::User;
    } else if (content.isArray()) {
        // Each meaningful block overwrites the kind, so the last one wins: a text followed by a
        // tool_use gives Tool. Blocks of other types leave the kind as it was.
        for (const QJsonValue& block : content.toArray()) {
            const QJsonObject part = block.toObject();
            const QString blockType = stringOr(part, "type");
            if (blockType == "text") {
                const QString text = stringOr(part, "text").trimmed();
                if (text.isEmpty()) continue;
                if (!user)
                    kind = Kind::Text;
                else if (isUserText(text))
                    kind = Kind::User;
            } else if (blockType == "tool_use") {
                kind = Kind::Tool;
            }
        }
    }
    if (!kind) return std::nullopt;
    return AgentLine{*kind, at};
}

std::optional<AgentLine> AgentLine::last(const QByteArray& block, const QDateTime& now) {
    qsizetype end = block.size();
    while (end >= 0) {
        // `end` is exclusive. For "a\nb\n" the first pass has end 4 and an empty line, the second
        // has end 3 and yields "b". The guard for end 0 matters because lastIndexOf reads a start
        // of -1 as the last byte, which would send the loop back to the end of a block that begins
        // with a newline.
        const qsizetype newline = end > 0 ? block.lastIndexOf('\n', end - 1) : -1;
        const qsizetype start = newline + 1;
        if (const auto line = parse(block.mid(start, end - start), now)) return line;
        if (newline < 0) break;
        end = newline;
    }
    return std::nullopt;
}

AgentRecord AgentRecord::parse(const QByteArray& bytes) {
    const auto json = object(bytes);
    // Unparsable input gives a default record, whose empty id means there is no agent.
    if (!json) return {};
    AgentRecord record;
    record.id = stringOr(*json, "id");
    record.pid = integer<qint64>(*json, "pid").value_or(0);
    record.startedAt = number(*json, "startedAt").value_or(0);
    record.listeningAt = number(*json, "listeningAt");
    record.lastCallAt = number(*json, "lastCallAt");
    return record;
}

namespace AgentFiles {

std::optional<QByteArray> readSmall(const QString& path, bool* tooLarge, qint64 limit) {
    // Cleared up front, so a caller reusing its flag does not take a missing file for one that is
    // too large.
    if (tooLarge) *tooLarge = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Read one byte past the limit rather than trusting size(): the file may grow while it is read.
    QByteArray bytes = file.read(limit + 1);
    // A file of exactly `limit` bytes is accepted, and an empty one gives an empty array, not a
    // failure.
    if (bytes.size() > limit) {
        if (tooLarge) *tooLarge = true;
        return std::nullopt;
    }
    return bytes;
}

} // namespace AgentFiles
