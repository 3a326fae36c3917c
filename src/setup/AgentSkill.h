// One skill of the application's Claude Code plugin, as the settings show it: its name and description
// from the front matter of its SKILL.md, and that file.
#pragma once

#include <QList>
#include <QString>
#include <optional>

struct AgentSkill {
    QString name;
    QString description;
    QString file; // the skill's SKILL.md

    bool operator==(const AgentSkill&) const = default;

    // The skills in `plugin`'s "skills" folder (the application's plugin when empty), one per folder
    // holding a readable SKILL.md, in ascending order of the folder names.
    static QList<AgentSkill> all(const QString& plugin = {});
    // The value of `key` in the first 30 lines: the rest of the first line that starts with "key:",
    // trimmed of spaces and tabs, without one pair of enclosing double quotes.
    static std::optional<QString> field(const QString& text, const QString& key);
};
