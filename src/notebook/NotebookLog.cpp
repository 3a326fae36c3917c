#include "notebook/NotebookLog.h"

#include "core/KivHome.h"
#include "notebook/PageMemory.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "text/ReadAloud.h"
#include "text/StrictJson.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QTimer>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const Log notebookLog("notebook");

// Every Pavix build's bundle identifier starts with it; so does this companion's.
const QString pavixPrefix = QStringLiteral("org.pavix.");
constexpr int pollMs = 200;
constexpr double statusGraceSeconds = 0.65;
constexpr double heldRetrySeconds = 0.1;
constexpr qint64 recentCardMs = 600 * 1000;
constexpr int readAloudCards = 12;
constexpr qsizetype pointerLimit = 64 * 1024;

// Writes all of `bytes`, going on after a short write; false when the file refuses the rest.
bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

std::optional<quint64> sizeOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::nullopt;
    return quint64(info.st_size);
}

// Whether the file is empty or its last byte is a newline; a file that cannot be looked at counts as
// ending one, since waiting would not help.
bool endsWholeLine(int fd) {
    const auto size = sizeOf(fd);
    if (!size || *size == 0) return true;
    char last = 0;
    ssize_t n;
    do {
        n = ::pread(fd, &last, 1, off_t(*size - 1));
    } while (n < 0 && errno == EINTR);
    return n != 1 || last == '\n';
}

} // namespace

NotebookLog::NotebookLog(QObject* parent) : NotebookLog(Setup(), parent) {}

NotebookLog::NotebookLog(Setup setup, QObject* parent)
    : QObject(parent), clock_(setup.clock ? setup.clock : &Clock::system()),
      root_(setup.root.isEmpty() ? KivHome::root() : setup.root), after_(std::move(setup.after)),
      budget_(std::max<qint64>(setup.budget, 1)) {
    if (setup.timer) {
        // Owned by the log: it never outlives it, and a precise timer keeps firing while menus are open.
        timer_ = new QTimer(this);
        timer_->setInterval(pollMs);
        connect(timer_, &QTimer::timeout, this, &NotebookLog::poll);
        if (setup.notify) {
            watch_ = new FileWatch(this, std::move(setup.addWatch));
            connect(watch_, &FileWatch::changed, this, &NotebookLog::poll);
        }
    }
    poll();
}

NotebookLog::~NotebookLog() {
    // The user's last clicks are not lost when the app quits while another writer's line is open.
    writeHeld(true);
}

QString NotebookLog::url(const QString& call) {
    return KivHome::root() + "/calls/" + call + "/notebook.jsonl";
}

QString NotebookLog::path() const {
    return root_ + "/calls/" + *call_ + "/notebook.jsonl";
}

bool NotebookLog::isCallName(const QString& name) {
    if (name.isEmpty() || name == QLatin1StringView(".") || name == QLatin1StringView("..")) return false;
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(u'\0'))) return false;
    return name.toUtf8().size() <= NAME_MAX;
}

std::optional<QString> NotebookLog::callName(const QByteArray& contents) {
    // Decoding would turn bad bytes into U+FFFD and name a folder that is not the one written.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(contents);
    if (decoder.hasError()) return std::nullopt;
    const QString name = decoded.trimmed();
    if (!isCallName(name)) return std::nullopt;
    return name;
}

std::optional<QString> NotebookLog::target() const {
    // The pinned name comes from the Pavix CLI's call id: it gets the same folder-name check.
    if (pinned_) return isCallName(*pinned_) ? pinned_ : std::nullopt;
    const auto contents = LogTail::readSmall(root_ + "/calls/current", pointerLimit);
    return contents ? callName(*contents) : std::nullopt;
}

std::optional<PadNote> NotebookLog::note(const QString& id) const {
    const PadNote* card = fold_.note(id);
    if (!card) return std::nullopt;
    return *card;
}

void NotebookLog::later(double seconds, std::function<void()> block) {
    if (after_) {
        after_(seconds, std::move(block));
        return;
    }
    QTimer::singleShot(int(seconds * 1000.0 + 0.5), this, std::move(block));
}

void NotebookLog::poll() {
    endBrokenLine();
    const std::optional<QString> next = target();
    if (next == call_) {
        read(true, budget_);
    } else {
        // Another call (or none): start over and catch up on its log without announcing what is there.
        call_ = next;
        batch_.call = true;
        resetFold();
        tail_ = LogTail();
        catchUpEnd_ = 0;
        read(false, budget_);
    }
    watchFiles();
}

void NotebookLog::watchFiles() {
    if (!timer_) return;
    bool covered = false;
    if (watch_) {
        // calls/ tells of calls/current being written or replaced, and of call folders appearing; the
        // call's folder tells of its log appearing or being replaced, the log itself of every append.
        QStringList paths;
        if (!pinned_) paths << root_ + "/calls";
        if (call_) paths << path() << QFileInfo(path()).path();
        covered = watch_->watch(paths);
    }
    if (covered)
        timer_->stop();
    else if (!timer_->isActive())
        timer_->start();
}

bool NotebookLog::watching() const {
    return timer_ && watch_ && watch_->covered() && !timer_->isActive();
}

void NotebookLog::read(bool news, qint64 budget) {
    if (call_) {
        const QString file = path();
        const auto onLine = [&](QByteArrayView line, quint64 end) { fold(line, news && end > catchUpEnd_); };
        LogTail::Result result = tail_.read(file, budget, onLine);
        if (result.status == LogTail::Status::Restarted) {
            // Shrunk, replaced or rewritten: the notebook is what the file holds now, read from its start.
            resetFold();
            catchUpEnd_ = 0;
            result = tail_.read(file, budget, onLine);
        }
        // What the file held when it was first read is catch-up, however many polls it takes to fold.
        if (!news && result.status == LogTail::Status::Read) catchUpEnd_ = std::max(catchUpEnd_, result.size);
        // A long catch-up grew the entries in steps; what it left is kept, without the room for more.
        if (result.status == LogTail::Status::Read && !result.more && tail_.offset() <= catchUpEnd_)
            fold_.squeeze();
        if (result.more && !followUp_) {
            followUp_ = true;
            later(0.0, [this] {
                followUp_ = false;
                poll();
            });
        }
    }
    publish();
}

void NotebookLog::resetFold() {
    batch_.changes |= fold_.reset();
    ++generation_;
}

void NotebookLog::fold(QByteArrayView line, bool news) {
    QString why;
    const std::optional<NotebookFold::Folded> folded = fold_.applyLine(line, &why);
    if (!folded) {
        notebookLog.error("skipping a notebook line of %{public}lld bytes: %{public}s",
                          qlonglong(line.size()), qUtf8Printable(why));
        return;
    }
    batch_.changes |= folded->changes;
    if (folded->arrival) landed(*folded->arrival, news);
}

void NotebookLog::landed(const NotebookFold::Arrival& arrival, bool news) {
    const PadEntry& entry = *arrival.entry;
    if (!news) {
        batch_.changes |= fold_.dropStatusNotNewerThan(arrival.at);
        return;
    }
    PageMemory::arrived(entry.isTopic() ? PageMemory::topicKey(entry.title, entry.at) : entry.note.id);
    const QDateTime at = arrival.at;
    const quint64 generation = generation_;
    later(statusGraceSeconds, [this, at, generation] { checkStatus(at, generation); });
    batch_.arrivals.push_back(entry.isTopic() ? std::nullopt : std::optional<PadNote>(entry.note));
}

void NotebookLog::checkStatus(const QDateTime& arrivalAt, quint64 generation) {
    if (generation != generation_) return;
    batch_.changes |= fold_.dropStatusNotNewerThan(arrivalAt);
    publish();
}

void NotebookLog::publish() {
    // Taken out first: a handler below may append, which folds and publishes a batch of its own.
    Batch batch = std::move(batch_);
    batch_ = Batch();
    if (batch.call) emit callChanged();
    if (batch.changes & NotebookFold::Title) emit titleChanged();
    if (batch.changes & NotebookFold::Entries) emit entriesChanged();
    if (batch.changes & NotebookFold::StartedAt) emit startedAtChanged();
    if (batch.changes & NotebookFold::Status) emit statusChanged();
    if (batch.changes & NotebookFold::Apps) emit appsChanged();
    if (batch.call || batch.changes) emit changed();
    for (const std::optional<PadNote>& card : batch.arrivals) {
        if (onArrival) onArrival(card ? &*card : nullptr);
    }
}

void NotebookLog::append(QJsonObject record, const QDateTime& at) {
    if (!call_) return;
    record.insert(QStringLiteral("at"), qint64(at.toMSecsSinceEpoch()));
    QByteArray line = StrictJson::compact(record);
    line.append('\n');
    held_.push_back({path(), std::move(line)});
    if (!writeHeld(false)) return;
    // Everything up to the record just written, however much the agent side wrote before it.
    while (call_) {
        const quint64 before = tail_.offset();
        read(true, budget_);
        if (tail_.offset() == before || !followUp_) break;
    }
}

bool NotebookLog::writeHeld(bool force) {
    bool wrote = false;
    while (!held_.empty()) {
        endBrokenLine();
        const Held& next = held_.front();
        QDir().mkpath(QFileInfo(next.path).path());
        const int fd =
            ::open(next.path.toLocal8Bit().constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            notebookLog.error("cannot open the notebook log to append: %{public}s", strerror(errno));
            held_.erase(held_.begin());
            continue;
        }
        QByteArray bytes = next.line;
        // Written now, the record would be glued to the other writer's half line and both lost.
        if (!endsWholeLine(fd)) {
            const qint64 now = force ? 0 : clock_->monotonicMs();
            if (!force && !heldSince_) heldSince_ = now;
            if (!force && now - *heldSince_ < qint64(holdSeconds * 1000)) {
                ::close(fd);
                retryHeld();
                return wrote;
            }
            notebookLog.error("the notebook log ends in a line its writer never finished; "
                              "the app's record starts a new one");
            bytes.prepend('\n');
        }
        if (!writeAll(fd, bytes)) {
            notebookLog.error("appending to the notebook log stopped short: %{public}s", strerror(errno));
            // Never leave half a record to swallow the next one: end it now, or before the next write.
            const auto end = sizeOf(fd);
            if (!writeAll(fd, "\n") && end) {
                brokenEnd_ = end;
                brokenPath_ = next.path;
            }
        }
        ::close(fd);
        held_.erase(held_.begin());
        heldSince_.reset();
        wrote = true;
    }
    return wrote;
}

void NotebookLog::retryHeld() {
    if (retrying_) return;
    retrying_ = true;
    later(heldRetrySeconds, [this] {
        retrying_ = false;
        if (writeHeld(false)) poll();
    });
}

void NotebookLog::endBrokenLine() {
    if (!brokenEnd_) return;
    const QByteArray name = brokenPath_.toLocal8Bit();
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return;
    // Only while nothing was written after the broken line; a later writer already ended it.
    if (sizeOf(fd) != brokenEnd_ || writeAll(fd, "\n")) brokenEnd_.reset();
    ::close(fd);
}

void NotebookLog::shared(const PadNote& card, const PadShare& share) {
    QJsonObject record{{"type", "share"}, {"note", card.id}, {"state", share.posted ? "posted" : "failed"}};
    if (!share.posted) record.insert(QStringLiteral("text"), share.reason);
    append(record, clock_->now());
}

void NotebookLog::vote(const PadNote& card, std::optional<bool> up, const QString& reason,
                       const QString& source) {
    const QString direction =
        up ? (*up ? QStringLiteral("up") : QStringLiteral("down")) : QStringLiteral("none");
    QJsonObject record{{"type", "vote"}, {"note", card.id}, {"vote", direction}, {"source", source}};
    if (!reason.isEmpty()) record.insert(QStringLiteral("reason"), reason);
    append(record, clock_->now());
}

void NotebookLog::remove(const PadNote& card) {
    append(QJsonObject{{"type", "delete"}, {"note", card.id}}, clock_->now());
}

void NotebookLog::record(const SharedApp& app) {
    if (app.id.startsWith(pavixPrefix)) return;
    for (const SharedApp& known : fold_.apps()) {
        if (known.capture == app.capture) return;
    }
    append(QJsonObject{{"type", "app"}, {"app", app.id}, {"name", app.name}, {"capture", app.capture}},
           app.at);
}

void NotebookLog::heard(const QString& spoken, const QDateTime& now) {
    QStringList readOut;
    for (const PadNote* card : fold_.lastNotes(readAloudCards)) {
        if (card->vote || card->at.msecsTo(now) >= recentCardMs) continue;
        if (ReadAloud::matches(spoken, card->title, card->body)) readOut.append(card->id);
    }
    // Each vote folds at once and may bring the agent's newer records: look every card up again.
    for (const QString& id : readOut) {
        const auto card = note(id);
        if (card && !card->vote) vote(*card, true, QString(), QStringLiteral("read_aloud"));
    }
}
