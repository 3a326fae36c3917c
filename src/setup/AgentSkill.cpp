/*
 * Lists the skills of a plugin by trying to read a SKILL.md under each entry of its folder and
 * picking two values from the first lines. The search is plain text matching, without a YAML
 * parser.
 */
#include "setup/AgentSkill.h"

#include "core/KivHome.h"
#include "text/TextChars.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace {
constexpr qsizetype frontMatterLines = 30;
// A skill file is a page of text; anything far larger is not one.
constexpr qint64 largestSkillFile = 1024 * 1024;

std::optional<QString> readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > largestSkillFile) return std::nullopt;
    return QString::fromUtf8(file.readAll());
}
} // namespace

std::optional<QString> AgentSkill::field(const QString& text, const QString& key) {
    const QString lead = key + ':';
    const QStringList lines = text.split('\n');
    for (qsizetype i = 0; i < std::min(lines.size(), frontMatterLines); ++i) {
        // Only a key at the very start of a line counts: name: "Call notes" gives Call notes,
        // while an indented key is passed over.
        if (!lines[i].startsWith(lead)) continue;
        QString value = TextChars::trimmedSpacesAndTabs(QStringView(lines[i]).mid(lead.size())).toString();
        // The length test keeps a lone quote from counting as both ends.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return std::nullopt;
}

QList<AgentSkill> AgentSkill::all(const QString& plugin) {
    const QDir folder((plugin.isEmpty() ? Scripts::plugin() : plugin) + "/skills");
    QStringList entries = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    std::sort(entries.begin(), entries.end());
    QList<AgentSkill> skills;
    for (const QString& entry : entries) {
        const QString file = folder.filePath(entry) + "/SKILL.md";
        const auto text = readText(file);
        // Plain files and folders without a SKILL.md fail to open and drop out here, so the
        // listing needs no filter.
        if (!text) continue;
        skills.append(
            {field(*text, "name").value_or(entry), field(*text, "description").value_or(QString()), file});
    }
    return skills;
}
