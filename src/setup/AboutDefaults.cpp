/*
 * Fills two sections of a wiki page, but only where a body is found and is empty. Each step works
 * on the text the step before left, and the caller gets a new page only if the text differs at the
 * end. The employer line is derived from the page itself.
 */
#include "setup/AboutDefaults.h"

#include "setup/WikiSections.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace AboutDefaults {

namespace {

const QString role = QStringLiteral("## Role & working style");
const QString constraints = QStringLiteral("## Standing constraints");

// An address at one of these says nothing about the user's employer.
const QSet<QString>& personal() {
    static const QSet<QString> domains{
        "gmail.com",  "googlemail.com", "yahoo.com", "hotmail.com", "outlook.com",    "live.com",  "msn.com",
        "icloud.com", "me.com",         "mac.com",   "aol.com",     "protonmail.com", "proton.me",
    };
    return domains;
}

} // namespace

std::optional<QString> company(const QString& page) {
    const QString identity = WikiSections::body(page, QStringLiteral("## Identity & accounts")).value_or("");
    // The pipe separates too, so an address in a table cell without spaces around it is still
    // found.
    static const QRegularExpression separators(QStringLiteral("[ |\\n]"));
    for (const QString& word : identity.split(separators, Qt::SkipEmptyParts)) {
        if (!word.contains('@')) continue;
        const QStringList parts = word.split('@', Qt::SkipEmptyParts);
        if (parts.isEmpty()) continue;
        // The set holds lower-case names, so the domain must be lowered before the look-up.
        const QString domain = parts.last().toLower();
        if (personal().contains(domain)) continue;
        const QStringList labels = domain.split('.', Qt::SkipEmptyParts);
        QString name = labels.isEmpty() ? domain : labels.first();
        if (!name.isEmpty()) name[0] = name[0].toUpper();
        return name + " (" + domain + ')';
    }
    return std::nullopt;
}

std::optional<QString> fill(const QString& page) {
    QString next = page;
    // Where body() gives no value the comparison is false and nothing is added; only a present,
    // empty body passes.
    if (WikiSections::body(next, role) == QString()) {
        QStringList lines;
        if (const auto where = company(page)) lines << "- Works at " + *where + '.';
        lines << QStringLiteral("- Not yet known: the agent fills this in from your tools and calls.");
        next = WikiSections::replacing(next, role, lines.join('\n')).value_or(next);
    }
    if (WikiSections::body(next, constraints) == QString()) {
        const QString rules = QStringLiteral(
            "- Never post, comment, send or edit anything outside the wiki (Slack, Linear, GitHub, email) "
            "without asking first.\n"
            "- Cards are short: one fact each, with where it came from.\n"
            "- Silence beats a weak card: only surface what changes the direction of the call.");
        next = WikiSections::replacing(next, constraints, rules).value_or(next);
    }
    if (next == page) return std::nullopt;
    return next;
}

} // namespace AboutDefaults
