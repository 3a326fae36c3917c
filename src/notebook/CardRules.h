// What a card shows and does, decided without a window: its lead paragraph and whether it folds, the
// thumbs' click table and help texts, the reasons a thumbs down may carry, and the texts of its widgets.
#pragma once

#include "notebook/PadRecords.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace CardRules {

// The body's first paragraph (up to the first blank line), trimmed; "" for an empty body.
QString lead(const QString& body);
// Whether the body holds more than its first paragraph.
bool foldable(const QString& body);
// The help text of the fold box and of a foldable title.
QString foldHelp(bool unfolded);

enum class Thumb { Up, Down };

// What one thumb click does: the vote it writes (source "thumb", no reason; nothing clears the vote)
// and whether the reasons row is shown afterwards.
struct ThumbClick {
    std::optional<bool> vote;
    bool picking = false;
    bool operator==(const ThumbClick&) const = default;
};
ThumbClick thumbClick(std::optional<bool> currentVote, Thumb thumb);
QString thumbHelp(const PadNote& note, Thumb thumb);
bool thumbLit(const PadNote& note, Thumb thumb);

// The reasons a thumbs down may carry, in the order the reasons row shows them.
struct Reason {
    QString label;
    QString value;
    QString buttonTitle() const { return label.toLower(); }
};
const QList<Reason>& reasons();

// The share mark is there once a share was tried, or while sharing is possible.
bool showsShareMark(const PadNote& note, bool canShare);
bool sharePosted(const PadNote& note);
QString shareHelp(bool posted, bool sharing);
// "Share with the Call" in the card's menu.
bool offersShare(const PadNote& note, bool canShare);
// The failed-share line, or nothing when it is not shown (no failure, or a new share runs).
std::optional<QString> failedShareLine(const PadNote& note, bool sharing);

// A suggested action's run state, its row text for that state, its help text, and whether its prompt
// shows under the row.
std::optional<PadActionState> actionState(const PadNote& note, int index);
QString actionRowText(const PadAction& action, const std::optional<PadActionState>& state);
QString actionHelp(const PadAction& action);
bool showsPrompt(const PadAction& action, const std::optional<PadActionState>& state, bool unfolded);

// Whether a link or an "open" action may be handed to the desktop: a web page (http or https with a
// host), never a file, a script URL or another handler's scheme.
bool isWebPage(const QUrl& url);

// What "Copy" puts on the clipboard: the title, and after a blank line the options as a Markdown list
// (when the card has options) or the body, unless that detail is empty.
QString copyText(const PadNote& note);

} // namespace CardRules
