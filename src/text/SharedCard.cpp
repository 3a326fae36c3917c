#include "text/SharedCard.h"

#include "text/TextChars.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <optional>

namespace SharedCard {

namespace {

// The first position at or after a given one whose character passes a test. Callers ask with
// positions that never decrease, so a remembered answer keeps each rewrite pass linear.
class NextMatch {
public:
    NextMatch(const QString& text, std::function<bool(QChar)> test) : text_(text), test_(std::move(test)) {}

    qsizetype from(qsizetype position) {
        if (found_ == none || found_ >= position) return found_;
        found_ = none;
        for (qsizetype at = position; at < text_.size(); ++at) {
            if (test_(text_[at])) {
                found_ = at;
                break;
            }
        }
        return found_;
    }

private:
    static constexpr qsizetype none = -1;
    const QString& text_;
    std::function<bool(QChar)> test_;
    qsizetype found_ = -2; // nothing asked yet
};

bool isClosingBracket(QChar c) {
    return c == u']';
}

// What `\s` matches in the link pattern: tab, line feed, form feed, carriage return and category Z.
bool isPatternSpace(QChar c) {
    if (c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r') return true;
    const auto category = c.category();
    return category == QChar::Separator_Space || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

// A match of one rewrite: where it starts and ends, and what takes its place.
struct Rewrite {
    qsizetype begin = 0;
    qsizetype end = 0;
    QString replacement;
};

// Replaces every match, left to right, keeping the text between matches. `matchAt` looks for a match
// starting exactly at a candidate position; candidates are the occurrences of `opening`.
QString rewriteAll(const QString& text, QStringView opening,
                   const std::function<std::optional<Rewrite>(qsizetype)>& matchAt) {
    QString out;
    qsizetype copied = 0;
    qsizetype candidate = text.indexOf(opening);
    while (candidate >= 0) {
        const auto match = matchAt(candidate);
        if (!match) {
            candidate = text.indexOf(opening, candidate + 1);
            continue;
        }
        out += QStringView(text).sliced(copied, match->begin - copied);
        out += match->replacement;
        copied = match->end;
        candidate = text.indexOf(opening, copied);
    }
    if (copied == 0) return text;
    out += QStringView(text).sliced(copied);
    return out;
}

bool hasAt(const QString& text, qsizetype at, QChar c) {
    return at >= 0 && at < text.size() && text[at] == c;
}

// "![[" and a run without "]" closed by "]]" vanishes.
QString removeEmbeds(const QString& text) {
    NextMatch close(text, isClosingBracket);
    return rewriteAll(text, u"![[", [&](qsizetype at) -> std::optional<Rewrite> {
        const auto end = close.from(at + 3);
        if (end < 0 || !hasAt(text, end + 1, u']')) return std::nullopt;
        return Rewrite{at, end + 2, {}};
    });
}

QString wikiLinkText(QStringView target, QStringView alias) {
    if (!alias.isEmpty()) return alias.toString();
    const auto parts = target.split(u'/', Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.last().toString();
}

// "[[target]]" or "[[target|alias]]", the target without "]" or "|", the alias without "]".
QString rewriteWikiLinks(const QString& text) {
    NextMatch targetEnd(text, [](QChar c) { return c == u']' || c == u'|'; });
    NextMatch aliasEnd(text, isClosingBracket);
    const QStringView view(text);
    return rewriteAll(text, u"[[", [&](qsizetype at) -> std::optional<Rewrite> {
        const auto end = targetEnd.from(at + 2);
        if (end < 0) return std::nullopt;
        const auto target = view.sliced(at + 2, end - at - 2);
        if (text[end] == u']') {
            if (!hasAt(text, end + 1, u']')) return std::nullopt;
            return Rewrite{at, end + 2, wikiLinkText(target, {})};
        }
        const auto close = aliasEnd.from(end + 1);
        if (close < 0 || !hasAt(text, close + 1, u']')) return std::nullopt;
        return Rewrite{at, close + 2, wikiLinkText(target, view.sliced(end + 1, close - end - 1))};
    });
}

// "[label](url)", the label without "]", the URL without ")" or white space; kept as written when
// it links to the web, else only its label remains.
QString rewriteMarkdownLinks(const QString& text) {
    NextMatch labelEnd(text, isClosingBracket);
    NextMatch urlEnd(text, [](QChar c) { return c == u')' || isPatternSpace(c); });
    const QStringView view(text);
    return rewriteAll(text, u"[", [&](qsizetype at) -> std::optional<Rewrite> {
        const auto close = labelEnd.from(at + 1);
        if (close < 0 || !hasAt(text, close + 1, u'(')) return std::nullopt;
        const auto end = urlEnd.from(close + 2);
        if (end < 0 || text[end] != u')') return std::nullopt;
        const auto url = view.sliced(close + 2, end - close - 2).toString();
        const auto replacement =
            isWebURL(url) ? view.sliced(at, end + 1 - at) : view.sliced(at + 1, close - at - 1);
        return Rewrite{at, end + 1, replacement.toString()};
    });
}

// An unpaired surrogate has no UTF-8 form, so a URL holding one is no web URL either.
bool isURLBreaker(char32_t c) {
    if (c < 0x80) return c <= 0x20 || c == 0x7F;
    return TextChars::isSpaceOrLineBreak(c) || TextChars::isControlOrFormat(c) || QChar::isSurrogate(c);
}

// One value of the document with the length Qt's compact writer gives it, so that the shrinking can
// weigh each step without writing the whole document again.
struct Part {
    QJsonValue value;
    qsizetype size = 0;

    explicit Part(const QJsonValue& value)
        : value(value), size(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).size() - 2) {}
};

// The card once cleaned and cut, as it goes into the document.
struct Cleaned {
    bool alert = false;
    Part title;
    Part body;
    QList<Part> links;
    QList<Part> sources;
    QList<Part> actions;
};

QJsonArray values(const QList<Part>& parts) {
    QJsonArray array;
    for (const auto& part : parts)
        array.append(part.value);
    return array;
}

qsizetype arraySize(const QList<Part>& parts) {
    qsizetype size = 2 + qMax<qsizetype>(parts.size() - 1, 0);
    for (const auto& part : parts)
        size += part.size;
    return size;
}

QString tier(bool alert) {
    return alert ? QStringLiteral("high") : QStringLiteral("later");
}

QJsonObject document(const Cleaned& card) {
    QJsonObject object{
        {"v", version}, {"ntype", "info"}, {"tier", tier(card.alert)}, {"title", card.title.value}};
    if (!card.body.value.toString().isEmpty()) object.insert("body", card.body.value);
    if (!card.links.isEmpty()) object.insert("links", values(card.links));
    if (!card.sources.isEmpty()) object.insert("sources", values(card.sources));
    if (!card.actions.isEmpty()) object.insert("actions", values(card.actions));
    return object;
}

// The length of the compact document: braces, commas, and each member's quoted key, colon and value.
qsizetype documentSize(const Cleaned& card) {
    QList<std::pair<QLatin1StringView, qsizetype>> members{
        {QLatin1StringView("v"), 1},
        {QLatin1StringView("ntype"), 6},
        {QLatin1StringView("tier"), tier(card.alert).size() + 2},
        {QLatin1StringView("title"), card.title.size}};
    if (!card.body.value.toString().isEmpty()) members.append({QLatin1StringView("body"), card.body.size});
    if (!card.links.isEmpty()) members.append({QLatin1StringView("links"), arraySize(card.links)});
    if (!card.sources.isEmpty()) members.append({QLatin1StringView("sources"), arraySize(card.sources)});
    if (!card.actions.isEmpty()) members.append({QLatin1StringView("actions"), arraySize(card.actions)});
    qsizetype size = 2 + members.size() - 1;
    for (const auto& [key, valueSize] : members)
        size += key.size() + 3 + valueSize;
    return size;
}

Cleaned clean(const Card& card) {
    const auto title = TextChars::firstCharactersWithin(text(card.title, maxTitle), maxTitleUnits);
    Cleaned cleaned{card.alert, Part(title), Part(text(card.body, maxBody)), {}, {}, {}};
    for (const auto& link : card.links) {
        if (cleaned.links.size() == maxLinks) break;
        if (isWebURL(link.url))
            cleaned.links.append(
                Part(QJsonObject{{"title", text(link.title, maxLinkTitle)}, {"url", link.url}}));
    }
    for (const auto& source : card.sources) {
        if (cleaned.sources.size() == maxSources) break;
        const auto cleanedSource = text(source, maxSource);
        if (!cleanedSource.isEmpty()) cleaned.sources.append(Part(cleanedSource));
    }
    for (const auto& action : card.actions) {
        if (cleaned.actions.size() == maxActions) break;
        const auto label = plain(action.label, maxLabel);
        if (action.kind == Action::Kind::Copy)
            cleaned.actions.append(
                Part(QJsonObject{{"kind", "copy"}, {"label", label}, {"text", plain(action.text, maxCopy)}}));
        else if (isWebURL(action.url))
            cleaned.actions.append(
                Part(QJsonObject{{"kind", "open"}, {"label", label}, {"url", action.url}}));
    }
    return cleaned;
}

// Sources go first, then the body is halved until it is empty, then links and actions go from the end.
void shrink(Cleaned& card) {
    const auto tooLong = [&] { return documentSize(card) > maxEncoded; };
    if (tooLong()) card.sources.clear();
    while (tooLong() && !card.body.value.toString().isEmpty()) {
        const auto body = card.body.value.toString();
        card.body = Part(TextChars::firstCharacters(body, TextChars::characterCount(body) / 2));
    }
    while (tooLong() && !card.links.isEmpty())
        card.links.removeLast();
    while (tooLong() && !card.actions.isEmpty())
        card.actions.removeLast();
}

bool isASCIIPostCharacter(QChar c) {
    const auto u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
}

QString trimmedLineText(QStringView line) {
    return TextChars::trimmedSpacesAndTabs(line).toString();
}

QString firstNonEmptyLine(const QString& output) {
    for (const auto line : QStringView(output).split(u'\n')) {
        const auto trimmed = TextChars::trimmedSpacesAndTabs(line);
        if (!trimmed.isEmpty()) return trimmed.toString();
    }
    return {};
}

// "503: upstream failed" reads "upstream failed": a status of three numbers before the first ": ".
QString withoutStatus(const QString& line) {
    const auto colon = line.indexOf(u": ");
    if (colon != 3) return line;
    for (qsizetype at = 0; at < 3; ++at)
        if (line[at].isSurrogate() || !TextChars::isNumber(line[at].unicode())) return line;
    return line.sliced(colon + 2);
}

} // namespace

QByteArray json(const Card& card) {
    auto cleaned = clean(card);
    shrink(cleaned);
    const auto encoded = QJsonDocument(document(cleaned)).toJson(QJsonDocument::Compact);
    Q_ASSERT(encoded.size() == documentSize(cleaned));
    return encoded;
}

QString postID(const QString& note) {
    QString id = QStringLiteral("qz-");
    for (const QChar c : note)
        if (isASCIIPostCharacter(c)) id += c;
    return id.first(qMin<qsizetype>(id.size(), maxPostID));
}

QString failureReason(const QString& output, bool timedOut) {
    if (timedOut) return QStringLiteral("Pavix didn't answer");
    const auto lower = output.toLower();
    if (lower.contains(u"unknown command") || lower.contains(u"unknown flag"))
        return QStringLiteral("this Pavix can't share cards yet");
    if (lower.contains(u"not in a call") || lower.contains(u"410")) return QStringLiteral("not on a call");
    if (lower.contains(u"403")) return QStringLiteral("sharing cards is off for this account");
    if (lower.contains(u"connect") &&
        (lower.contains(u"no such file") || lower.contains(u"connection refused")))
        return QStringLiteral("Pavix isn't running");
    auto line = firstNonEmptyLine(output);
    if (line.startsWith(u"Error:")) line = trimmedLineText(QStringView(line).sliced(6));
    line = withoutStatus(line);
    // A line of nothing but control characters would leave no reason at all; the fixed text stands in.
    const auto reason = line.isEmpty() ? QString() : plain(line, 120);
    return reason.isEmpty() ? QStringLiteral("the Pavix CLI failed") : reason;
}

bool isWebURL(const QString& url) {
    if (url.toUtf8().size() > maxURL) return false;
    const auto head = url.first(qMin<qsizetype>(url.size(), 8)).toLower();
    const QStringView prefix = head.startsWith(u"https://") ? u"https://" : u"http://";
    if (!head.startsWith(prefix) || url.size() <= prefix.size()) return false;
    return !TextChars::anyCodePoint(url, isURLBreaker);
}

QString plain(const QString& text, int limit) {
    const auto kept = TextChars::withoutCodePoints(
        text, [](char32_t c) { return c != '\t' && c != '\n' && TextChars::isControlOrFormat(c); });
    return TextChars::firstCharacters(TextChars::withPairedSurrogates(kept), limit);
}

QString text(const QString& text, int limit) {
    QString rewritten = text;
    if (text.contains(u'[')) rewritten = rewriteMarkdownLinks(rewriteWikiLinks(removeEmbeds(text)));
    return plain(TextChars::trimmedSpacesAndLineBreaks(rewritten).toString(), limit);
}

} // namespace SharedCard
