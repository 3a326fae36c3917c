/*
 * Turns a speaker's name and optional id into a page id, initials and a picture path. The matching
 * works on a list of file names passed in; subject supplies that list from a folder listing held
 * in one process-wide state, which setFolder resets.
 */
#include "voice/SpeakerFace.h"

#include "core/KivHome.h"
#include "platform/Clock.h"
#include "text/TextChars.h"

#include <QDir>

namespace SpeakerFace {

namespace {

struct Listing {
    std::optional<QString> dir; // resolved on first use
    const Clock* clock = nullptr;
    QStringList files;
    std::optional<QDateTime> listedAt;
};

Listing& listing() {
    static Listing state;
    return state;
}

// Cuts at the last dot, so "a.b_17.jpg" gives "a.b_17".
QString stem(const QString& file) {
    const qsizetype dot = file.lastIndexOf('.');
    return dot < 0 ? file : file.left(dot);
}

} // namespace

QString slug(const QString& name) {
    QStringList runs;
    QString run;
    // Walks whole code points rather than UTF-16 units, so a letter stored as a surrogate pair is
    // not split. "Blue  Team!" gives "blue-team", and a name without letters or digits gives an
    // empty slug.
    for (const char32_t c : name.toLower().toUcs4()) {
        if (QChar::isLetterOrNumber(c)) {
            run += QString::fromUcs4(&c, 1);
        } else if (!run.isEmpty()) {
            runs << run;
            run.clear();
        }
    }
    if (!run.isEmpty()) runs << run;
    return runs.join('-');
}

QString initials(const QString& name) {
    const QStringList words = name.split(' ', Qt::SkipEmptyParts);
    QString letters;
    for (qsizetype i = 0; i < std::min<qsizetype>(2, words.size()); ++i)
        letters += TextChars::firstCharacters(words.at(i), 1);
    return letters.toUpper();
}

std::optional<QString> match(const QStringList& files, std::optional<int> id, const QString& name) {
    if (id) {
        // The underscore keeps id 7 from matching "name_17".
        const QString ending = '_' + QString::number(*id);
        for (const QString& file : files)
            if (stem(file).endsWith(ending)) return file;
    }
    const QString wanted = slug(name);
    // With an empty slug the prefix test below would be for "_" alone and pick up unrelated files.
    if (wanted.isEmpty()) return std::nullopt;
    for (const QString& file : files) {
        const QString s = stem(file);
        if (s == wanted || s.startsWith(wanted + '_')) return file;
    }
    return std::nullopt;
}

Face face(const QString& dir, const QStringList& files, std::optional<int> id, const QString& name) {
    const QString pageId = "speaker/" + (id ? QString::number(*id) : slug(name));
    const auto file = match(files, id, name);
    return Face{pageId, name, initials(name), file ? std::optional(QDir(dir).filePath(*file)) : std::nullopt};
}

Face subject(std::optional<int> id, const QString& name) {
    Listing& state = listing();
    const Clock& clock = state.clock ? *state.clock : Clock::system();
    const QDateTime now = clock.now();
    // A listing exactly 30 s old is still used. If the clock moves backwards the age is negative,
    // and the old listing stays.
    if (!state.listedAt || double(state.listedAt->msecsTo(now)) / 1000.0 > listingSeconds) {
        // A missing or unreadable folder lists nothing; it is tried again 30 s later.
        state.files = QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted);
        state.listedAt = now;
    }
    return face(folder(), state.files, id, name);
}

// The clock is held as a plain pointer and must outlive its use here. Clearing listedAt makes the
// next subject call list the new folder.
void setFolder(const QString& dir, const Clock* clock) {
    Listing& state = listing();
    state.dir = dir;
    state.clock = clock;
    state.files.clear();
    state.listedAt.reset();
}

QString folder() {
    Listing& state = listing();
    if (!state.dir) state.dir = WikiHome::root() + "/people/avatars";
    return *state.dir;
}

} // namespace SpeakerFace
