// The small JSON document a card becomes when it is posted to everyone on the call, the post's id,
// and the short reason shown when the Pavix CLI could not post it. Pure; any thread may call.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace SharedCard {

inline constexpr int version = 1;
inline constexpr int maxTitle = 160; // characters
// A character may carry any number of combining marks: the title is also held to this many UTF-16 code
// units, so that once everything else has been shrunk away the card always fits in maxEncoded bytes.
inline constexpr int maxTitleUnits = 1024;
inline constexpr int maxBody = 1000;     // characters
inline constexpr int maxLinks = 8;       // links
inline constexpr int maxLinkTitle = 200; // characters
inline constexpr int maxURL = 2048;      // UTF-8 bytes
inline constexpr int maxSources = 8;     // sources
inline constexpr int maxSource = 200;    // characters
inline constexpr int maxActions = 4;     // actions
inline constexpr int maxLabel = 40;      // characters
inline constexpr int maxCopy = 4000;     // characters
inline constexpr int maxEncoded = 14336; // UTF-8 bytes of the whole JSON text
inline constexpr int maxPostID = 64;     // characters, all ASCII

struct Link {
    QString title;
    QString url;
    bool operator==(const Link&) const = default;
};

struct Action {
    enum class Kind { Open, Copy };
    Kind kind = Kind::Copy;
    QString label;
    QString url;  // open
    QString text; // copy
    bool operator==(const Action&) const = default;

    static Action open(const QString& label, const QString& url) { return {Kind::Open, label, url, {}}; }
    static Action copy(const QString& label, const QString& text) { return {Kind::Copy, label, {}, text}; }
};

// What card sharing collects from a notebook card; nothing here is cleaned or cut yet.
struct Card {
    QString title;
    QString body;
    bool alert = false;
    QList<Link> links;
    QStringList sources;
    QList<Action> actions;
    bool operator==(const Card&) const = default;
};

// The shared-card JSON (compact, keys sorted, "/" unescaped), shrunk to fit in maxEncoded bytes when
// it can be.
QByteArray json(const Card& card);
// "qz-" and the card id's ASCII letters, digits, "_" and "-", at most maxPostID characters in all.
QString postID(const QString& note);
// A short reason for a failed post, from the CLI's combined output.
QString failureReason(const QString& output, bool timedOut);

// The cleaners and the web-URL test the encoding is built on; exposed for tests.
bool isWebURL(const QString& url);
// Drops control and format characters but tab and line feed, replaces unpaired surrogates with U+FFFD,
// then keeps the first `limit` characters.
QString plain(const QString& text, int limit);
// Rewrites wiki links, embeds and non-web Markdown links to plain text, trims, then applies plain().
QString text(const QString& text, int limit);

} // namespace SharedCard
