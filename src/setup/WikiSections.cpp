/*
 * Reads, edits and commits wiki pages as lists of lines. A section is located by its heading and
 * split into guidance and body, and only the body is replaced before the lines are joined again.
 * update() ties the steps together under one mutex: read, let the callback produce new text,
 * write, commit. The other functions take no lock themselves.
 */
#include "setup/WikiSections.h"

#include "platform/Log.h"
#include "setup/SetupCommands.h"
#include "text/TextChars.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace WikiSections {

namespace {

const Log wikiLog("wiki");

bool isBlank(const QString& line) {
    return TextChars::trimmedSpacesAndTabs(line).isEmpty();
}

struct Range {
    qsizetype head;
    qsizetype end;
};

// The section runs from its heading to the next line starting with "## ", or to the end of the
// page. Deeper headings such as "### " therefore stay inside it. `end` is exclusive.
std::optional<Range> range(const QStringList& lines, const QString& heading) {
    for (qsizetype head = 0; head < lines.size(); ++head) {
        if (!lines[head].startsWith(heading)) continue;
        qsizetype end = head + 1;
        while (end < lines.size() && !lines[end].startsWith(QLatin1String("## ")))
            ++end;
        return Range{head, end};
    }
    return std::nullopt;
}

struct Parts {
    QStringList guidance;
    QStringList body;
};

qsizetype skipBlank(const QStringList& lines, qsizetype from) {
    while (from < lines.size() && isBlank(lines[from]))
        ++from;
    return from;
}

// The template puts guidance at the top of a section: an HTML comment, then an italic note.
Parts split(const QStringList& content) {
    Parts parts;
    qsizetype i = skipBlank(content, 0);
    bool comment = false;
    if (i < content.size() &&
        TextChars::trimmedSpacesAndLineBreaks(content[i]).startsWith(QLatin1String("<!--"))) {
        comment = true;
        // The line holding "-->" still belongs to the guidance. A comment that is never closed
        // takes in the whole section and leaves an empty body.
        while (i < content.size()) {
            parts.guidance << content[i];
            if (content[i++].contains(QLatin1String("-->"))) break;
        }
        i = skipBlank(content, i);
    }
    // A line opening with "**" is bold text and so counts as body. The note itself runs to the
    // first blank line.
    if (i < content.size() && content[i].startsWith('*') && !content[i].startsWith(QLatin1String("**"))) {
        // Blank lines between comment and note were skipped, so one is put back to keep them apart
        // when the guidance is written out again.
        if (comment) parts.guidance << QString();
        while (i < content.size() && !isBlank(content[i]))
            parts.guidance << content[i++];
    }
    qsizetype end = content.size();
    i = skipBlank(content, i);
    while (end > i && isBlank(content[end - 1]))
        --end;
    parts.body = content.mid(i, end - i);
    return parts;
}

} // namespace

QString read(const QString& wiki, const QString& name) {
    QFile file(wiki + '/' + name);
    if (!file.open(QIODevice::ReadOnly)) return {};
    if (file.size() > pageLimit) {
        wikiLog.error("%{public}s is %{public}lld bytes; not read", qPrintable(name), qint64(file.size()));
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

bool write(const QString& wiki, const QString& name, const QString& text) {
    // QSaveFile writes to a temporary file and replaces the page only in commit(), so a failure
    // leaves the old page intact.
    QSaveFile file(wiki + '/' + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        wikiLog.error("could not write %{public}s: %{public}s", qPrintable(name),
                      qPrintable(file.errorString()));
        return false;
    }
    return true;
}

std::optional<QString> body(const QString& page, const QString& heading) {
    const QStringList lines = page.split('\n');
    const auto section = range(lines, heading);
    if (!section) return std::nullopt;
    return split(lines.mid(section->head + 1, section->end - section->head - 1)).body.join('\n');
}

std::optional<QString> replacing(const QString& page, const QString& heading, const QString& newBody) {
    QStringList lines = page.split('\n');
    const auto section = range(lines, heading);
    if (!section) return std::nullopt;
    const qsizetype first = section->head + 1;
    const Parts old = split(lines.mid(first, section->end - first));
    // The section is rebuilt as blank line, guidance, blank line, body, blank line, with absent
    // parts left out. With no guidance, "new" becomes "", "new", "".
    QStringList content{QString()};
    if (!old.guidance.isEmpty()) content << old.guidance << QString();
    const QString trimmed = TextChars::trimmedSpacesAndLineBreaks(newBody).toString();
    if (!trimmed.isEmpty()) content << trimmed.split('\n') << QString();
    // In the last section the trailing blanks are reduced to one empty string, which join() turns
    // into a single final line feed.
    if (section->end == lines.size()) {
        while (!content.isEmpty() && content.last().isEmpty())
            content.removeLast();
        content << QString();
    }
    lines.remove(first, section->end - first);
    for (qsizetype k = 0; k < content.size(); ++k)
        lines.insert(first + k, content[k]);
    return lines.join('\n');
}

bool commit(const QString& wiki, const QStringList& files, const QString& message, const SetupShell& shell,
            const QDate& today) {
    // Empty status output means there is nothing to commit and also returns false, so false does
    // not by itself mean failure.
    if (shell(SetupCommands::gitStatus(wiki, files), statusLimit).out.isEmpty()) return false;
    const QString full = '[' + today.toString(Qt::ISODate) + "] setup | " + message;
    return shell(SetupCommands::gitCommit(wiki, files, full), commitLimit).status == 0;
}

std::mutex& pageLock() {
    static std::mutex lock;
    return lock;
}

bool update(const QString& wiki, const QString& name, const QString& message, const Change& change,
            const SetupShell& shell, CommitAfter when) {
    // The mutex is not recursive, so `change` must not call update() or take pageLock() itself.
    std::lock_guard lock(pageLock());
    const std::optional<QString> next = change(read(wiki, name));
    if (!next) return false;
    const bool written = write(wiki, name, *next);
    // The commit's result is dropped: the return value speaks only for the write.
    if (written || when == CommitAfter::Attempt) commit(wiki, {name}, message, shell);
    return written;
}

} // namespace WikiSections
