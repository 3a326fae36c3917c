// The notebook log's bytes through the line reader and the fold, fed in chunks the input chooses: the lines
// equal a plain split, no two cards share an id, each change bit matches what changed, and every record
// the app would write back about a card parses in a strict parser; the fast line reader folds every line
// as Qt reads it.
// Covers: notebook/LogTail.cpp notebook/NotebookFold.cpp notebook/SimdRecord.cpp notebook/PadRecords.cpp
// Covers: text/StrictJson.cpp
#include "FuzzSupport.h"
#include "notebook/LogTail.h"
#include "notebook/NotebookFold.h"
#include "text/StrictJson.h"

#include <QJsonDocument>
#include <QSet>

namespace {

struct Snapshot {
    std::optional<QString> title;
    QList<PadEntry> entries;
    std::optional<QDateTime> startedAt;
    std::optional<NotebookStatus> status;
    QList<SharedApp> apps;

    explicit Snapshot(const NotebookFold& fold)
        : title(fold.title()), entries(fold.entries()), startedAt(fold.startedAt()), status(fold.status()),
          apps(fold.apps()) {}
    bool operator==(const Snapshot&) const = default;
};

void checkBit(unsigned changes, unsigned bit, bool changed, const char* what) {
    FUZZ_CHECK(bool(changes & bit) == changed, "%s changed: %d, its bit: %d", what, int(changed),
               int(bool(changes & bit)));
}

void checkChanges(const Snapshot& before, const NotebookFold& fold, unsigned changes) {
    checkBit(changes, NotebookFold::Title, before.title != fold.title(), "title");
    checkBit(changes, NotebookFold::Entries, before.entries != fold.entries(), "entries");
    checkBit(changes, NotebookFold::StartedAt, before.startedAt != fold.startedAt(), "startedAt");
    checkBit(changes, NotebookFold::Status, before.status != fold.status(), "status");
    checkBit(changes, NotebookFold::Apps, before.apps != fold.apps(), "apps");
}

void checkCards(const NotebookFold& fold) {
    QSet<QString> ids;
    for (const PadEntry& entry : fold.entries()) {
        if (entry.isTopic()) continue;
        const QString& id = entry.note.id;
        FUZZ_CHECK(!ids.contains(id), "two cards share the id %s", qPrintable(id));
        ids.insert(id);
        const PadNote* found = fold.note(id);
        FUZZ_CHECK(found && found->id == id, "the card %s is not found by its id", qPrintable(id));
        // What the notebook writes back about the card: a vote, as NotebookLog::vote builds it.
        const QJsonObject vote{
            {"type", "vote"}, {"note", id}, {"vote", "down"}, {"reason", entry.note.title}};
        FUZZ_CHECK(Fuzz::strictlyParses(StrictJson::compact(vote)), "a record about %s is not strict JSON",
                   qPrintable(id));
    }
}

// The line as Qt reads it, folded into `twin`: the notebook's fast reader must fold every line alike.
void foldThroughQt(NotebookFold& twin, QByteArrayView line) {
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(line.data(), line.size()));
    if (!document.isObject()) return;
    twin.apply(StrictJson::mayHoldSurrogates(line) ? StrictJson::wellFormed(document.object())
                                                   : document.object());
}

// The line as the notebook log folds it.
void fold(NotebookFold& fold, NotebookFold& twin, QByteArrayView line) {
    const Snapshot before(fold);
    const std::optional<NotebookFold::Folded> read = fold.applyLine(line);
    foldThroughQt(twin, line);
    // Every step while the notebook is small; a long one is compared at its end, which keeps a run linear.
    if (fold.entries().size() <= 32)
        FUZZ_CHECK(Snapshot(fold) == Snapshot(twin), "the fast reader folded a line otherwise than Qt");
    if (!read) return;
    const NotebookFold::Folded& folded = *read;
    checkChanges(before, fold, folded.changes);
    if (folded.arrival) {
        const PadEntry* entry = folded.arrival->entry;
        const auto& entries = fold.entries();
        FUZZ_CHECK(entry && entry >= entries.constData() && entry < entries.constData() + entries.size(),
                   "the arrival is none of the %lld entries", qlonglong(entries.size()));
        FUZZ_CHECK(entries.size() == before.entries.size() + 1, "an arrival adds exactly one entry");
        FUZZ_CHECK(!before.entries.contains(*entry), "the arrival was there before");
        const Snapshot beforeDrop(fold);
        checkChanges(beforeDrop, fold, fold.dropStatusNotNewerThan(folded.arrival->at));
        twin.dropStatusNotNewerThan(folded.arrival->at);
    }
    // Every step while the notebook is small; a long one is checked at its end, which keeps a run linear.
    if (fold.entries().size() <= 32) checkCards(fold);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz::Bytes input(data, size);
    Fuzz::Choices chunks(input.byte());
    const QByteArray bytes = input.rest();

    LogTail tail;
    NotebookFold notebook;
    NotebookFold twin;
    QList<QByteArray> lines;
    QList<quint64> ends;
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype length = std::min<qsizetype>(chunks.between(1, 48), bytes.size() - at);
        tail.feed(QByteArrayView(bytes).sliced(at, length), [&](QByteArrayView line, quint64 end) {
            lines.append(line.toByteArray());
            ends.append(end);
            fold(notebook, twin, line);
        });
        at += length;
    }

    QList<QByteArray> expected = bytes.split('\n');
    const QByteArray partial = expected.takeLast();
    FUZZ_CHECK(lines == expected, "%lld lines read, %lld in a plain split", qlonglong(lines.size()),
               qlonglong(expected.size()));
    quint64 end = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        end += quint64(expected[i].size()) + 1;
        FUZZ_CHECK(ends[i] == end, "line %lld ends at %llu, not %llu", qlonglong(i), qulonglong(ends[i]),
                   qulonglong(end));
    }
    FUZZ_CHECK(tail.pending() == partial.size(), "%lld bytes pending, %lld after the last newline",
               qlonglong(tail.pending()), qlonglong(partial.size()));
    FUZZ_CHECK(tail.offset() == quint64(bytes.size()), "offset %llu after %lld bytes",
               qulonglong(tail.offset()), qlonglong(bytes.size()));

    checkCards(notebook);
    FUZZ_CHECK(Snapshot(notebook) == Snapshot(twin), "the fast reader folded the log otherwise than Qt");
    const Snapshot before(notebook);
    const unsigned changes = notebook.reset();
    checkChanges(before, notebook, changes);
    return 0;
}
