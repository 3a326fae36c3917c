/*
 * Turns log records, taken in order, into the state of one call's notebook and reports what
 * changed as bits. applyLine() tries the fast reader first and Qt's parser second; both lead to
 * the same fold(), which picks a handler by the record's "type". Cards are found through
 * positions_, which maps an id to an index in entries_, so code that moves an entry must move its
 * position too. Deleted cards stay behind as holes, counted in holes_, until compact() runs; code
 * that walks or counts entries_ has to allow for them.
 */
#include "notebook/NotebookFold.h"

#include "notebook/LogRecord.h"
#include "notebook/SimdRecord.h"
#include "text/StrictJson.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <algorithm>
#include <cmath>
#include <type_traits>

namespace {

using LogRecord::textOf;

// Sets `field` to `value`; true when that changed it. Each change to a card is told apart this way rather
// than by comparing a copy of the whole card, whose shared lists and map the change would then copy.
template<typename T> bool update(T& field, std::type_identity_t<T> value) {
    if (field == value) return false;
    field = std::move(value);
    return true;
}

// A vote from one of these sources is not overwritten by a vote from any other source; see the
// "vote" branch of foldCardChange().
bool isStrongSource(const QString& source) {
    return source == QLatin1StringView("thumb") || source == QLatin1StringView("share");
}

} // namespace

// A missing or non-numeric "at" counts as 0. Fractions are floored, so 1500.9 becomes 1500 and
// -1.5 becomes -2.
template<typename Object> QDateTime NotebookFold::timeIn(const Object& record) {
    double ms = record.value(QLatin1StringView("at")).number().value_or(0.0);
    // Out of every calendar's range (or not finite): clamp rather than overflow the conversion.
    constexpr double limit = 9007199254740992.0; // 2^53
    // NaN fails both comparisons and becomes 0; the infinities become the limits. This has to come
    // before the cast, as std::clamp lets NaN through and converting that to an integer is
    // undefined.
    if (!std::isfinite(ms)) ms = ms > 0 ? limit : (ms < 0 ? -limit : 0.0);
    ms = std::clamp(std::floor(ms), -limit, limit);
    return QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC);
}

QDateTime NotebookFold::timeOf(const QJsonObject& record) {
    return timeIn(LogRecord::QtObject(record));
}

NotebookFold::Folded NotebookFold::apply(const QJsonObject& record) {
    return fold(LogRecord::QtObject(record));
}

// A line the fast reader refuses is not yet an error: Qt's parser gets the final word, and the
// reason in `why` comes from it.
std::optional<NotebookFold::Folded> NotebookFold::applyLine(QByteArrayView line, QString* why) {
    if (const std::optional<SimdRecord::Object> record = SimdRecord::parse(line)) return fold(*record);
    QJsonParseError error{};
    // fromRawData() does not copy, so the bytes behind `line` must stay valid until the parse is
    // done.
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(line.data(), line.size()), &error);
    // Also false for valid JSON that is an array; the parser then reports no error, hence the
    // separate text.
    if (!document.isObject()) {
        if (why)
            *why = error.error == QJsonParseError::NoError ? QStringLiteral("not an object")
                                                           : error.errorString();
        return std::nullopt;
    }
    // Texts are made well-formed as they come in, so that a card id holding a lone surrogate is the same
    // id in what the app writes back (votes, actions, shares) as in what it folded. The fast reader never
    // takes such a line: it refuses unpaired surrogates.
    return apply(StrictJson::mayHoldSurrogates(line) ? StrictJson::wellFormed(document.object())
                                                     : document.object());
}

// The first record folded sets the start time whatever its type, even one that no branch below
// knows. An unknown type changes nothing else.
template<typename Object> NotebookFold::Folded NotebookFold::fold(const Object& record) {
    const QDateTime at = timeIn(record);
    unsigned started = None;
    if (!startedAt_) {
        startedAt_ = at;
        started = StartedAt;
    }
    Folded folded;
    const QString type = record.value(QLatin1StringView("type")).toRepeatedString();
    if (type == QLatin1StringView("call"))
        folded = foldCall(record);
    else if (type == QLatin1StringView("topic"))
        folded = foldTopic(record, at);
    else if (type == QLatin1StringView("note"))
        folded = foldNote(record, at);
    else if (type == QLatin1StringView("revise") || type == QLatin1StringView("vote") ||
             type == QLatin1StringView("action") || type == QLatin1StringView("share"))
        folded = foldCardChange(type, record);
    else if (type == QLatin1StringView("clear"))
        folded = foldClear();
    else if (type == QLatin1StringView("delete"))
        folded = foldDelete(record);
    else if (type == QLatin1StringView("app"))
        folded = foldApp(record, at);
    else if (type == QLatin1StringView("status"))
        folded = foldStatus(record, at);
    // Each handler's result replaces `folded` as a whole, so the StartedAt bit is kept aside and
    // added only here.
    folded.changes |= started;
    return folded;
}

// An empty title clears the one that was set, and a repeated title reports no change.
template<typename Object> NotebookFold::Folded NotebookFold::foldCall(const Object& record) {
    const QString text = textOf(record, QLatin1StringView("title"));
    std::optional<QString> title;
    if (!text.isEmpty()) title = text;
    if (title == title_) return {};
    title_ = title;
    return {Title, {}};
}

template<typename Object>
NotebookFold::Folded NotebookFold::foldTopic(const Object& record, const QDateTime& at) {
    const QString title = textOf(record, QLatin1StringView("title"));
    if (title.isEmpty()) return {};
    qsizetype position;
    QDateTime when;
    if (topics_ == 0) {
        // The first topic heads the cards written before it, so it stands above them, dated at the start.
        when = startedAt_.value_or(at);
        // Index 0 goes in front of what is already there: cards at positions 0 and 1 end up at 1
        // and 2, which the loop below records in positions_.
        entries_.prepend(PadEntry::topic(0, title, when));
        position = 0;
        // Once per notebook: every card moves down by one.
        for (qsizetype& place : positions_)
            ++place;
    } else {
        when = at;
        entries_.append(PadEntry::topic(topics_, title, when));
        position = entries_.size() - 1;
    }
    ++topics_;
    currentTopic_ = title;
    // The arrival carries the record's own time, not `when`, which for the first topic may be
    // earlier. The pointer is taken after the insertion, since growing the list can move its
    // entries.
    return {Entries, Arrival{&entries_[position], at}};
}

// The first card with an id wins: a later note with the same id is ignored, unless the card was
// deleted or the notebook cleared in between.
template<typename Object>
NotebookFold::Folded NotebookFold::foldNote(const Object& record, const QDateTime& at) {
    QString id = textOf(record, QLatin1StringView("id"));
    QString title = textOf(record, QLatin1StringView("title"));
    if (id.isEmpty() || title.isEmpty()) return {};
    const qsizetype position = entries_.size();
    // The claimed position is the current size, holes included, which is the index emplaceBack()
    // is about to fill. Nothing may be added to entries_ between the two.
    if (!claimPosition(id, position)) return {};
    // Built in place: a long catch-up adds a hundred thousand cards, so no copy of each.
    PadEntry& entry = entries_.emplaceBack();
    entry.kind = PadEntry::Kind::Note;
    PadNote& note = entry.note;
    note.id = std::move(id);
    note.at = at;
    note.title = std::move(title);
    note.body = textOf(record, QLatin1StringView("body"));
    const auto alert = record.value(QLatin1StringView("alert"));
    note.alert = alert.isBool() && alert.toBool();
    note.links = LogRecord::links(record.value(QLatin1StringView("links")));
    note.sources = LogRecord::strings(record.value(QLatin1StringView("sources")), true);
    note.actions = LogRecord::actions(record.value(QLatin1StringView("actions")));
    note.options = LogRecord::options(record.value(QLatin1StringView("options")));
    return {Entries, Arrival{&entry, at}};
}

// A record naming an unknown or deleted card is dropped. The result has no arrival, since no entry
// is added.
template<typename Object>
NotebookFold::Folded NotebookFold::foldCardChange(const QString& type, const Object& record) {
    const qsizetype position = indexOf(textOf(record, QLatin1StringView("note")));
    if (position < 0) return {};
    PadNote& card = entries_[position].note;
    bool changed = false;
    if (type == QLatin1StringView("revise")) {
        QList<PadOption> options = LogRecord::options(record.value(QLatin1StringView("options")));
        // Without options the whole revision is ignored, its title included.
        if (options.isEmpty()) return {};
        changed = update(card.options, std::move(options));
        const QString title = textOf(record, QLatin1StringView("title"));
        if (!title.isEmpty()) changed |= update(card.title, title);
    } else if (type == QLatin1StringView("vote")) {
        const QString vote = textOf(record, QLatin1StringView("vote"));
        const QString source = record.value(QLatin1StringView("source")).toRepeatedString();
        if (vote == QLatin1StringView("none")) {
            changed = update(card.vote, std::nullopt);
            // `|=` rather than `||`: the update must run even when an earlier one already reported
            // a change.
            changed |= update(card.reason, QString());
            changed |= update(card.voteSource, QString());
        } else if (isStrongSource(source) || !isStrongSource(card.voteSource)) {
            // Reached when the new source is strong or the stored one is not: a "read_aloud" vote
            // after a "thumb" is ignored, while the reverse replaces it. A "none" vote above skips
            // this test and clears the source, so after it a vote from any source counts again.
            changed = update(card.vote, vote == QLatin1StringView("up"));
            changed |= update(card.reason, record.value(QLatin1StringView("reason")).toRepeatedString());
            changed |= update(card.voteSource, source);
        }
    } else if (type == QLatin1StringView("action")) {
        const auto index = record.value(QLatin1StringView("index")).integer();
        const auto phase = PadActionState::phaseFrom(textOf(record, QLatin1StringView("state")));
        if (!index || !phase) return {};
        const PadActionState state{*phase, record.value(QLatin1StringView("text")).toRepeatedString()};
        // Looked up without detaching the shared map, so a repeated state neither copies it nor
        // reports a change.
        const auto known = card.actionStates.constFind(*index);
        changed = known == card.actionStates.cend() || *known != state;
        if (changed) card.actionStates.insert(*index, state);
    } else if (type == QLatin1StringView("share")) {
        changed = update(card.share, textOf(record, QLatin1StringView("state")) == QLatin1StringView("posted")
                                         ? PadShare::makePosted()
                                         : PadShare::failed(textOf(record, QLatin1StringView("text"))));
    }
    return {changed ? Entries : None, {}};
}

// topics_ is kept, so a topic after a clear takes the next index and is appended rather than put
// in front. With three entries that are all holes, 3 > 3 is false and no change is reported.
NotebookFold::Folded NotebookFold::foldClear() {
    currentTopic_.reset();
    const bool shown = entries_.size() > holes_;
    entries_.clear();
    positions_.clear();
    holes_ = 0;
    return {shown ? Entries : None, {}};
}

template<typename Object> NotebookFold::Folded NotebookFold::foldDelete(const Object& record) {
    const QString id = textOf(record, QLatin1StringView("note"));
    if (id.isEmpty()) return {};
    const auto found = positions_.constFind(keyOf(id));
    if (found == positions_.cend()) return {};
    // The emptied entry keeps its place, so other positions stay valid. The iterator is read here,
    // before erase() makes it invalid.
    entries_[*found].note = PadNote();
    positions_.erase(found);
    ++holes_;
    return {Entries, {}};
}

template<typename Object>
NotebookFold::Folded NotebookFold::foldApp(const Object& record, const QDateTime& at) {
    const QString id = textOf(record, QLatin1StringView("app"));
    if (id.isEmpty()) return {};
    const auto capture = record.value(QLatin1StringView("capture")).integer();
    const qint64 seen = capture.value_or(-1);
    // The capture number alone marks a repeat; the id and name are not compared.
    for (const SharedApp& app : apps_) {
        if (app.capture == seen) return {};
    }
    apps_.append(SharedApp{id, textOf(record, QLatin1StringView("name")), capture.value_or(0), at});
    return {Apps, {}};
}

template<typename Object>
NotebookFold::Folded NotebookFold::foldStatus(const Object& record, const QDateTime& at) {
    const QString text = textOf(record, QLatin1StringView("text"));
    std::optional<NotebookStatus> status;
    if (!text.isEmpty()) status = NotebookStatus{text, at};
    // The time is compared too, so the same text sent again later counts as a change and is then
    // judged by its new time in dropStatusNotNewerThan().
    if (status == status_) return {};
    status_ = status;
    return {Status, {}};
}

// The bits are gathered before the assignment wipes what they are read from, and name only parts
// that held something.
unsigned NotebookFold::reset() {
    unsigned changes = None;
    if (title_) changes |= Title;
    if (entries_.size() > holes_) changes |= Entries;
    if (startedAt_) changes |= StartedAt;
    if (status_) changes |= Status;
    if (!apps_.isEmpty()) changes |= Apps;
    *this = NotebookFold();
    return changes;
}

void NotebookFold::squeeze() {
    // Holes are closed first, so that their room is given back as well.
    compact();
    entries_.squeeze();
    positions_.squeeze();
}

unsigned NotebookFold::dropStatusNotNewerThan(const QDateTime& at) {
    // Equal times drop the status: with `at` 1000, one dated 1000 goes and one dated 1001 stays.
    if (!status_ || status_->at > at) return None;
    status_.reset();
    return Status;
}

const PadNote* NotebookFold::note(const QString& id) const {
    const qsizetype position = indexOf(id);
    return position < 0 ? nullptr : &entries_[position].note;
}

// Although const, this moves cards when there are holes, so pointers from note() or lastNotes()
// must not be used after it.
const QList<PadEntry>& NotebookFold::entries() const {
    compact();
    return entries_;
}

QList<PadNote> NotebookFold::notes() const {
    QList<PadNote> notes;
    // An upper bound, as topics are counted too.
    notes.reserve(entries_.size() - holes_);
    for (const PadEntry& entry : entries_) {
        if (!entry.isTopic() && !isHole(entry)) notes.append(entry.note);
    }
    return notes;
}

// Walks back from the end and prepends, so the result is oldest first; a `count` of 0 or less
// gives an empty list.
QList<const PadNote*> NotebookFold::lastNotes(int count) const {
    QList<const PadNote*> last;
    for (qsizetype i = entries_.size() - 1; i >= 0 && last.size() < count; --i) {
        if (!entries_[i].isTopic() && !isHole(entries_[i])) last.prepend(&entries_[i].note);
    }
    return last;
}

NotebookFold::CardKey NotebookFold::keyOf(const QString& id) const {
    ++hashed_;
    return CardKey(id);
}

// The index counts holes, so it fits entries_ only until the next compact(). Returns -1 for an
// empty or unknown id.
qsizetype NotebookFold::indexOf(const QString& id) const {
    if (id.isEmpty()) return -1;
    return positions_.value(keyOf(id), -1);
}

bool NotebookFold::claimPosition(const QString& id, qsizetype position) {
    // One look-up both finds a card with that id and makes room for the new one.
    const qsizetype before = positions_.size();
    // operator[] adds a missing key, so an unchanged size means the id was taken, and its stored
    // position is left alone.
    qsizetype& slot = positions_[keyOf(id)];
    if (positions_.size() == before) return false;
    slot = position;
    return true;
}

// Works because foldNote() refuses cards with an empty id.
bool NotebookFold::isHole(const PadEntry& entry) {
    return !entry.isTopic() && entry.note.id.isEmpty();
}

// With entries A, hole, C, D, `moved` becomes 0, -1, 1, 2 and three entries are kept; C's position
// goes from 2 to 1.
void NotebookFold::compact() const {
    if (holes_ == 0) return;
    // Where each surviving entry goes; the positions are then moved without hashing an id again.
    QList<qsizetype> moved(entries_.size(), -1);
    qsizetype kept = 0;
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        if (isHole(entries_[i])) continue;
        if (kept != i) entries_[kept] = std::move(entries_[i]);
        moved[i] = kept++;
    }
    entries_.resize(kept);
    // No position can pick up a -1 here, because foldDelete() erases the id as it makes the hole.
    for (qsizetype& place : positions_)
        place = moved[place];
    holes_ = 0;
}
