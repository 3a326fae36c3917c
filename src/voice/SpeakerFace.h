// Which picture in the wiki's people/avatars folder shows a speaker: by Pavix user id ("name_17.jpg"),
// else by the name's slug ("blue-team.png"); the folder is listed at most once every 30 s.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

class Clock;

namespace SpeakerFace {

struct Face {
    QString pageId; // "speaker/17", else "speaker/" and the slug
    QString name;
    QString initials;
    std::optional<QString> avatarPath;
    bool operator==(const Face&) const = default;
};

// The name lower-cased, cut into runs of letters and digits, joined with "-".
QString slug(const QString& name);
// The first character (grapheme cluster) of each of the first two words, upper-cased.
QString initials(const QString& name);
// The matching file name among `files`: the first whose stem ends in "_<id>", else the first whose stem is
// the slug or starts with the slug and "_".
std::optional<QString> match(const QStringList& files, std::optional<int> id, const QString& name);
// The face of a speaker, with the picture's full path inside `dir` when one matches.
Face face(const QString& dir, const QStringList& files, std::optional<int> id, const QString& name);

// The face from the avatars folder under the wiki, its listing cached for 30 s. Main thread only.
Face subject(std::optional<int> id, const QString& name);
// The folder `subject` reads and the clock its cache follows (tests point both elsewhere).
void setFolder(const QString& dir, const Clock* clock = nullptr);
QString folder();

inline constexpr double listingSeconds = 30.0;

} // namespace SpeakerFace
