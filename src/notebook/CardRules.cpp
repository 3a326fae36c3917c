/*
 * Turns a card's record into what its widgets show and what a click on them means. The functions
 * keep no changing state: callers pass in what the record lacks, such as whether sharing is
 * possible or under way, and store any result themselves. A share has three cases throughout: no
 * record, posted, and a record not posted, which means it failed.
 */
#include "notebook/CardRules.h"

namespace CardRules {

// Only two newlines in a row end the paragraph. "One.\n\nTwo." gives "One.", while a body that
// starts with a blank line gives "".
QString lead(const QString& body) {
    return body.section(QStringLiteral("\n\n"), 0, 0).trimmed();
}

// Both sides are trimmed, so trailing blank lines alone don't make a card foldable: "One.\n\n"
// compares as "One." with "One.".
bool foldable(const QString& body) {
    return body.trimmed() != lead(body);
}

QString foldHelp(bool unfolded) {
    return unfolded ? QStringLiteral("Fold") : QStringLiteral("Show the detail");
}

// The vote has three values, and an empty one equals neither true nor false, so a first click
// always votes. Clicking down on a lit thumbs up goes straight to a down vote and opens the
// reasons row.
ThumbClick thumbClick(std::optional<bool> currentVote, Thumb thumb) {
    if (thumb == Thumb::Up) {
        // A lit thumbs up clears the vote; otherwise it votes up. Either way the reasons row goes.
        if (currentVote == true) return {std::nullopt, false};
        return {true, false};
    }
    if (currentVote == false) return {std::nullopt, false};
    return {false, true};
}

// Without a vote neither thumb is lit, because an empty optional never equals a bool.
bool thumbLit(const PadNote& note, Thumb thumb) {
    return note.vote == (thumb == Thumb::Up);
}

QString thumbHelp(const PadNote& note, Thumb thumb) {
    if (thumb == Thumb::Up) {
        if (!thumbLit(note, thumb)) return QStringLiteral("Useful");
        // These sources mark votes that came from using the card; any other source gets the
        // general text at the end.
        if (note.voteSource == u"read_aloud") return QStringLiteral("Useful: you read it out");
        if (note.voteSource == u"action") return QStringLiteral("Useful: you used its action");
        if (note.voteSource == u"share") return QStringLiteral("Useful: you shared it with the call");
        return QStringLiteral("Useful (click to clear)");
    }
    if (!thumbLit(note, thumb)) return QStringLiteral("Not useful");
    if (!note.reason.isEmpty()) {
        // Works on a copy, since replace() changes the string in place: "too_late" reads as "too
        // late".
        return QStringLiteral("Not useful: ") + QString(note.reason).replace(u'_', u' ');
    }
    return QStringLiteral("Not useful (click to clear)");
}

// Built once on first use, so the returned reference stays valid. The value is the form
// thumbHelp() turns back into words.
const QList<Reason>& reasons() {
    static const QList<Reason> table{
        {QStringLiteral("Wrong"), QStringLiteral("wrong")},
        {QStringLiteral("Already known"), QStringLiteral("already_known")},
        {QStringLiteral("Too late"), QStringLiteral("too_late")},
        {QStringLiteral("Not relevant"), QStringLiteral("not_relevant")},
        {QStringLiteral("Not my thread"), QStringLiteral("not_my_thread")},
        {QStringLiteral("Too many"), QStringLiteral("too_many")},
    };
    return table;
}

bool sharePosted(const PadNote& note) {
    return note.share && note.share->posted;
}

// A failed share keeps its mark after sharing stops being possible.
bool showsShareMark(const PadNote& note, bool canShare) {
    return note.share.has_value() || canShare;
}

// Posted wins when both flags are set.
QString shareHelp(bool posted, bool sharing) {
    if (posted) return QStringLiteral("Shared with everyone on the call");
    if (sharing) return QStringLiteral("Sharing…");
    return QStringLiteral("Share with everyone on the call");
}

bool offersShare(const PadNote& note, bool canShare) {
    return canShare && !sharePosted(note);
}

// The old failure stays in the record while a retry runs, so the running share has to hide it.
std::optional<QString> failedShareLine(const PadNote& note, bool sharing) {
    if (!note.share || note.share->posted || sharing) return std::nullopt;
    return QStringLiteral("✗ Couldn't share: ") + note.share->reason + QStringLiteral(". Try again →");
}

// Nothing means no state is recorded for that position, which actionRowText() shows as an action
// still to be run.
std::optional<PadActionState> actionState(const PadNote& note, int index) {
    const auto found = note.actionStates.constFind(index);
    if (found == note.actionStates.constEnd()) return std::nullopt;
    return *found;
}

// For the label "Notes" with no state text, the row goes from "Notes →" to "Notes…", then "✓
// Notes" or "✗ Couldn't: Notes. Try again →". A state's own text replaces the label once it has
// ended.
QString actionRowText(const PadAction& action, const std::optional<PadActionState>& state) {
    if (!state) return action.label + QStringLiteral(" →");
    switch (state->phase) {
    case PadActionState::Phase::Running:
        return action.label + QStringLiteral("…");
    case PadActionState::Phase::Done:
        return QStringLiteral("✓ ") + (state->text.isEmpty() ? action.label : state->text);
    case PadActionState::Phase::Failed:
        return QStringLiteral("✗ ") +
               (state->text.isEmpty() ? QStringLiteral("Couldn't: ") + action.label : state->text) +
               QStringLiteral(". Try again →");
    }
    return action.label;
}

QString actionHelp(const PadAction& action) {
    switch (action.kind) {
    case PadAction::Kind::Copy:
        return QStringLiteral("Copies it to the clipboard");
    case PadAction::Kind::Email:
        return QStringLiteral("Opens a draft in your mail app. Nothing is sent.");
    case PadAction::Kind::Open:
        return action.url;
    case PadAction::Kind::Run:
        return QStringLiteral("Kiv does this now: ") + action.prompt;
    }
    return {};
}

// The prompt goes as soon as any state is recorded, a failed one included.
bool showsPrompt(const PadAction& action, const std::optional<PadActionState>& state, bool unfolded) {
    return unfolded && !state && action.kind == PadAction::Kind::Run;
}

// Options replace the body instead of joining it. With no detail the title stands alone, without
// trailing blank lines.
QString copyText(const PadNote& note) {
    const QString detail = note.options.isEmpty() ? note.body : PadOption::markdown(note.options);
    return detail.isEmpty() ? note.title : note.title + QStringLiteral("\n\n") + detail;
}

// The host test matters because a URL can be valid with an http scheme and still name no server.
bool isWebPage(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"https" || scheme == u"http");
}

} // namespace CardRules
