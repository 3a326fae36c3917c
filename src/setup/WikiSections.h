// The one reader, writer and committer of the user's wiki pages: level-two sections found by heading,
// their bodies read and rebuilt with the template's guidance kept, and each change committed with git.
#pragma once

#include "setup/SetupShell.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <optional>

namespace WikiSections {

// The file `name` in the wiki folder as UTF-8; "" when missing, unreadable or implausibly large.
QString read(const QString& wiki, const QString& name);
// Writes the text atomically; false when the file could not be written.
bool write(const QString& wiki, const QString& name, const QString& text);

// The body of the first section whose heading line begins with `heading`, without the guidance (a
// leading HTML comment and an italic note) and without blank lines at either end; none without it.
std::optional<QString> body(const QString& page, const QString& heading);
// The page with that section's body replaced and its guidance kept; none when the heading is missing.
std::optional<QString> replacing(const QString& page, const QString& heading, const QString& body);

// Commits the files when git reports a change in them, with the message "[YYYY-MM-DD] setup | " and
// `message`; true only when the commit succeeded. Only a wiki folder that is the top of its own
// repository is committed in: a folder lying inside another checkout is left alone.
bool commit(const QString& wiki, const QStringList& files, const QString& message, const SetupShell& shell,
            const QDate& today = QDate::currentDate());

// Held by every writer of a wiki page from its read through its commit, so that two writers (a pass of
// the checks and the research-routing fill) never undo each other's change.
std::mutex& pageLock();

// One change of a page under pageLock: reads it, asks `change` for the new text (none: nothing to do),
// writes it and commits it with `message`. The commit follows a successful write, or with
// CommitAfter::Attempt any write attempt. True when the text was written.
enum class CommitAfter { Write, Attempt };
using Change = std::function<std::optional<QString>(const QString& page)>;
bool update(const QString& wiki, const QString& name, const QString& message, const Change& change,
            const SetupShell& shell, CommitAfter when = CommitAfter::Write);

inline constexpr double statusLimit = 10;
inline constexpr double commitLimit = 15;
inline constexpr qint64 pageLimit = 4 << 20;

} // namespace WikiSections
