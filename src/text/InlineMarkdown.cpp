/*
 * Turns inline Markdown into runs of text that carry styles and a link. One left-to-right scan
 * cuts the text into pieces, which are views into the source or into decoded copies. Possible
 * emphasis markers wait in a linked list threaded through those pieces until a link closes or the
 * text ends, and are then paired. Styles and links are kept as ranges of piece indices, so pieces
 * are emptied but never removed. The last step merges neighbouring pieces of equal look into runs
 * that own their text.
 */
#include "text/InlineMarkdown.h"

#include <QChar>
#include <QHash>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <vector>

QString StyledText::plainText() const {
    QString text;
    for (const auto& run : runs)
        text += run.text;
    return text;
}

namespace InlineMarkdown {

namespace {

// Deeper nesting of parentheses in a link destination is not a link. The bound also keeps the
// destination scans of failed links from adding up to more than linear work.
constexpr int maxParenDepth = 32;
// A scheme has 2 to 32 characters, so something like "<c:x>" is not taken for a link.
constexpr int maxSchemeLength = 32;
constexpr int maxDomainLabel = 63;
// The cap keeps a stray "&" before a long word from scanning the whole word.
constexpr int maxEntityName = 31;

bool isAsciiPunctuation(char32_t c) {
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}
bool isAsciiLetter(char16_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiDigit(char16_t c) {
    return c >= '0' && c <= '9';
}
bool isAsciiAlnum(char16_t c) {
    return isAsciiLetter(c) || isAsciiDigit(c);
}
bool isAsciiControl(char16_t c) {
    return c < 0x20 || c == 0x7F;
}

// What the flanking rules count as white space and as punctuation; the ends of the text are white.
bool isWhite(char32_t c) {
    if (c < 128) return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
    // This takes in Unicode spaces such as the no-break space, so a marker beside one is treated
    // as beside a blank.
    return QChar::category(c) == QChar::Separator_Space;
}
bool isPunctuation(char32_t c) {
    // ASCII needs its own test because Unicode classes "$", "+", "<" and "~" as symbols, which
    // isPunct() would reject.
    return c < 128 ? isAsciiPunctuation(c) : QChar::isPunct(c);
}

bool isEmailLocal(char16_t c) {
    return isAsciiAlnum(c) || (c < 0x80 && QStringView(u".!#$%&'*+/=?^_`{|}~-").contains(QChar(c)));
}

// The characters that may start something other than plain text.
constexpr std::array<bool, 128> specialCharacters() {
    std::array<bool, 128> special{};
    // A character added here also needs a case in readSpecial(), whose default branch reads an
    // entity. "!" is absent, so "![a](b)" yields a plain "!" followed by a link.
    for (const char c : {'\\', '`', '*', '_', '~', '[', ']', '<', '&'})
        special[static_cast<unsigned char>(c)] = true;
    return special;
}
constexpr auto isSpecial = specialCharacters();

// A stretch of the result: a slice of the text itself, or of a decoded entity or code span.
struct Piece {
    // Not owned: the characters belong to the source text, to decoded_ or to a string literal.
    const QChar* data = nullptr;
    qsizetype length = 0;
    // A run of "*", "_" or "~" waiting for its partner: what is left of it, and its links to its
    // neighbours among the runs still waiting.
    char16_t marker = 0;
    // `count` shrinks as pairs use up markers, while `original` keeps the length first read, which
    // the multiple-of-three rule and slot() need. In "***a***" both start at 3, and after strong
    // emphasis takes two, `count` is 1 and `original` still 3.
    int count = 0;
    int original = 0;
    bool canOpen = false;
    bool canClose = false;
    // These are indices and not pointers because the piece array may move when it grows.
    int previous = -1;
    int next = -1;
};

// Pieces [first, end) carry a style or a link.
struct StyleSpan {
    int first;
    int end;
    InlineStyle style;
};
struct LinkSpan {
    int first;
    int end;
    int link;
};

struct Bracket {
    // Index of the piece holding "[", which is emptied if the bracket turns into a link.
    int piece;
    int delimiterBottom; // the last waiting run before the bracket, or -1
};

// What a recognised link leads to, and the position just past its closing ")" or ">".
struct LinkTail {
    QString destination;
    qsizetype end;
};

class Parser {
public:
    // Only a view is kept, so the text must outlive the parser.
    explicit Parser(QStringView text) : s_(text) {}

    // Reads the text; nothing before `firstSpecial` can start anything but plain text.
    StyledText run(qsizetype firstSpecial) {
        qsizetype plainFrom = 0;
        qsizetype at = firstSpecial;
        while (at < s_.size()) {
            const char16_t c = s_[at].unicode();
            if (c >= 128 || !isSpecial[c]) {
                ++at;
                continue;
            }
            // Plain text is flushed before the special character is handled, so the pieces stay in
            // reading order.
            appendText(s_.sliced(plainFrom, at - plainFrom));
            // Every reader returns a position beyond `at`, even when it falls back to plain text,
            // which is what makes the loop end.
            at = readSpecial(at);
            plainFrom = at;
        }
        appendText(s_.sliced(plainFrom));
        // Runs still waiting outside any link are paired last; -1 means there is no lower bound.
        processEmphasis(-1);
        return assemble();
    }

private:
    qsizetype readSpecial(qsizetype at) {
        switch (s_[at].unicode()) {
        case '\\':
            return escape(at);
        case '`':
            return codeSpan(at);
        case '*':
        case '_':
        case '~':
            return delimiterRun(at);
        case '[':
            return openBracket(at);
        case ']':
            return closeBracket(at);
        case '<':
            return autolink(at);
        default:
            return entity(at);
        }
    }

    // ----- pieces

    void appendText(QStringView text) {
        if (text.isEmpty()) return;
        // Text extends the last piece only when it directly follows it in memory. In "a\*b" the
        // "*" starts a new piece because the backslash lies between, and "b" then joins that one
        // to give "*b".
        if (mergeable_ && pieces_.back().data + pieces_.back().length == text.data()) {
            pieces_.back().length += text.size();
            return;
        }
        pushPiece(text);
        mergeable_ = true;
    }

    int pushPiece(QStringView text) {
        Piece piece;
        piece.data = text.data();
        piece.length = text.size();
        pieces_.push_back(piece);
        // Pieces made here may be markers, brackets, code or link text, so later plain text must
        // not grow them. appendText() sets the flag again for its own piece.
        mergeable_ = false;
        return int(pieces_.size()) - 1;
    }

    char32_t codePointBefore(qsizetype at) const {
        // The start of the text counts as a space, which lets a marker there open but not close.
        if (at <= 0) return ' ';
        const QChar low = s_[at - 1];
        // Surrogate halves are joined so that the flanking rules classify the real character; a
        // lone half is passed on as it is.
        if (low.isLowSurrogate() && at >= 2 && s_[at - 2].isHighSurrogate())
            return QChar::surrogateToUcs4(s_[at - 2], low);
        return low.unicode();
    }

    char32_t codePointAt(qsizetype at) const {
        if (at >= s_.size()) return ' ';
        const QChar high = s_[at];
        if (high.isHighSurrogate() && at + 1 < s_.size() && s_[at + 1].isLowSurrogate())
            return QChar::surrogateToUcs4(high, s_[at + 1]);
        return high.unicode();
    }

    qsizetype runLength(qsizetype at) const {
        qsizetype end = at;
        while (end < s_.size() && s_[end] == s_[at])
            ++end;
        return end - at;
    }

    // ----- escapes and entities

    qsizetype escape(qsizetype at) {
        if (at + 1 < s_.size()) {
            const char16_t next = s_[at + 1].unicode();
            if (isAsciiPunctuation(next)) {
                // Only the character after the backslash is added, and as plain text, so an
                // escaped marker or bracket never reaches its reader.
                appendText(s_.sliced(at + 1, 1));
                return at + 2;
            }
            if (next == '\n') { // a hard line break, which keeps its line feed
                // The literal has static storage, so a piece may point at it.
                appendText(u"\n");
                return at + 2;
            }
        }
        appendText(s_.sliced(at, 1));
        return at + 1;
    }

    // "&amp;", "&#38;" or "&#x26;" and their kin; anything else stays as written.
    std::optional<std::pair<QString, qsizetype>> decodeEntity(qsizetype at) const {
        qsizetype end = at + 1;
        if (end < s_.size() && s_[end] == u'#') {
            ++end;
            const bool hex = end < s_.size() && (s_[end] == u'x' || s_[end] == u'X');
            if (hex) ++end;
            const qsizetype digitsFrom = end;
            // The digit limits keep the value well inside 32 bits. A further digit is left unread,
            // so the test for ";" fails and the text stays as written.
            const int maxDigits = hex ? 6 : 7;
            char32_t code = 0;
            while (end < s_.size() && end - digitsFrom < maxDigits) {
                const char16_t c = s_[end].unicode();
                const int digit = isAsciiDigit(c)               ? c - '0'
                                  : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                : -1;
                if (digit < 0) break;
                // For "&#x26;" the value goes 2, then 2 * 16 + 6 = 38, which is "&".
                code = code * (hex ? 16 : 10) + digit;
                ++end;
            }
            if (end == digitsFrom || end >= s_.size() || s_[end] != u';') return std::nullopt;
            // Zero, surrogates and values past the Unicode range have no valid character, so the
            // replacement character stands in for them.
            if (code == 0 || code > 0x10FFFF || QChar::isSurrogate(code)) code = QChar::ReplacementCharacter;
            return std::pair{QStringView(QChar::fromUcs4(code)).toString(), end + 1};
        }
        while (end < s_.size() && end - at <= maxEntityName && isAsciiAlnum(s_[end].unicode()))
            ++end;
        if (end >= s_.size() || s_[end] != u';') return std::nullopt;
        static const QHash<QString, QString> named{{"amp", "&"},  {"lt", "<"},
                                                   {"gt", ">"},   {"quot", "\""},
                                                   {"apos", "'"}, {"nbsp", QString(QChar(0xA0))}};
        // Names are matched with their case, and an unknown one is left as written.
        const auto found = named.constFind(s_.sliced(at + 1, end - at - 1).toString());
        if (found == named.constEnd()) return std::nullopt;
        return std::pair{*found, end + 1};
    }

    // Decoded text lives as long as the parser; the pieces point into it.
    QStringView keep(const QString& decoded) {
        // Growing the vector moves the QString objects but not their character buffers, so views
        // handed out earlier stay valid.
        decoded_.push_back(decoded);
        return decoded_.back();
    }

    qsizetype entity(qsizetype at) {
        if (const auto decoded = decodeEntity(at)) {
            appendText(keep(decoded->first));
            return decoded->second;
        }
        appendText(s_.sliced(at, 1));
        return at + 1;
    }

    // Backslash escapes and entities of a link destination.
    QString unescaped(qsizetype from, qsizetype end) const {
        const auto written = s_.sliced(from, end - from);
        if (!written.contains(u'\\') && !written.contains(u'&')) return written.toString();
        QString out;
        for (qsizetype at = from; at < end;) {
            if (s_[at] == u'\\' && at + 1 < end && isAsciiPunctuation(s_[at + 1].unicode())) {
                out += s_[at + 1];
                at += 2;
            } else if (s_[at] == u'&') {
                const auto decoded = decodeEntity(at);
                // decodeEntity() reads on to the end of the whole text, so an entity that finishes
                // beyond the destination must be refused here.
                if (decoded && decoded->second <= end) {
                    out += decoded->first;
                    at = decoded->second;
                } else {
                    out += s_[at++];
                }
            } else {
                out += s_[at++];
            }
        }
        return out;
    }

    // ----- code spans

    // The start of the next run of exactly `length` backticks at or after `from`. Every run of the text
    // is listed once; callers ask with positions that never decrease, so each list is walked once.
    qsizetype codeCloser(qsizetype from, qsizetype length) {
        if (!backtickRunsListed_) {
            backtickRunsListed_ = true;
            // Runs are grouped by exact length. "`a``b`" gives starts 0 and 5 for length 1 and
            // start 2 for length 2, so the span opened at 0 closes at 5 and contains "a``b".
            for (qsizetype at = s_.indexOf(u'`'); at >= 0; at = s_.indexOf(u'`', at)) {
                const auto runLength = this->runLength(at);
                backtickRuns_[runLength].starts.push_back(at);
                at += runLength;
            }
        }
        const auto found = backtickRuns_.find(length);
        if (found == backtickRuns_.end()) return -1;
        auto& runs = *found;
        // The cursor does not go back, so the scans for one length add up to a single walk of its
        // list.
        while (runs.cursor < runs.starts.size() && runs.starts[runs.cursor] < from)
            ++runs.cursor;
        return runs.cursor < runs.starts.size() ? runs.starts[runs.cursor] : -1;
    }

    qsizetype codeSpan(qsizetype at) {
        const auto length = runLength(at);
        const auto closer = codeCloser(at + length, length);
        // Without a closer the whole run is plain text; a shorter part of it is not tried as an
        // opener.
        if (closer < 0) {
            appendText(s_.sliced(at, length));
            return at + length;
        }
        QStringView code = s_.sliced(at + length, closer - at - length);
        // Line breaks read as spaces inside code. That needs a changed copy, which keep() holds
        // for the piece.
        if (code.contains(u'\n')) {
            QString joined = code.toString();
            joined.replace(u'\n', u' ');
            code = keep(joined);
        }
        // One space is removed from each end so that code can begin or end with a backtick: " `` "
        // becomes "``". Code made only of spaces keeps them all.
        const bool allSpaces = std::all_of(code.cbegin(), code.cend(), [](QChar c) { return c == u' '; });
        if (code.size() >= 2 && code.startsWith(u' ') && code.endsWith(u' ') && !allSpaces)
            code = code.sliced(1, code.size() - 2);
        const int piece = pushPiece(code);
        styles_.push_back({piece, piece + 1, InlineStyle::Code});
        return closer + length;
    }

    // ----- emphasis and strikethrough

    qsizetype delimiterRun(qsizetype at) {
        const char16_t marker = s_[at].unicode();
        const auto length = runLength(at);
        const char32_t before = codePointBefore(at);
        const char32_t after = codePointAt(at + length);
        // A run can open when text follows it and can close when text precedes it. Next to
        // punctuation this holds only if the other side is white space or punctuation too.
        const bool leftFlanking =
            !isWhite(after) && (!isPunctuation(after) || isWhite(before) || isPunctuation(before));
        const bool rightFlanking =
            !isWhite(before) && (!isPunctuation(before) || isWhite(after) || isPunctuation(after));
        bool canOpen = leftFlanking;
        bool canClose = rightFlanking;
        // Underscores inside a word neither open nor close. In "a_b" the run is both left- and
        // right-flanking with no punctuation around it, so both flags become false and the text
        // stays plain.
        if (marker == u'_') {
            canOpen = leftFlanking && (!rightFlanking || isPunctuation(before));
            canClose = rightFlanking && (!leftFlanking || isPunctuation(after));
        }
        // Strikethrough takes one or two tildes; a longer run is plain text.
        const bool tooLongForStrike = marker == u'~' && length > 2;
        if ((!canOpen && !canClose) || tooLongForStrike) {
            appendText(s_.sliced(at, length));
            return at + length;
        }
        const int index = pushPiece(s_.sliced(at, length));
        auto& piece = pieces_[index];
        piece.marker = marker;
        piece.count = piece.original = int(length);
        piece.canOpen = canOpen;
        piece.canClose = canClose;
        // The new run goes to the end of the waiting list, which therefore stays in text order.
        piece.previous = delimiterTail_;
        if (delimiterTail_ >= 0)
            pieces_[delimiterTail_].next = index;
        else
            delimiterHead_ = index;
        delimiterTail_ = index;
        return at + length;
    }

    // Takes a run out of the waiting list while its piece stays in place, so recorded index ranges
    // remain correct. The run's own links are left untouched.
    void unlink(int index) {
        auto& piece = pieces_[index];
        if (piece.previous >= 0)
            pieces_[piece.previous].next = piece.next;
        else
            delimiterHead_ = piece.next;
        if (piece.next >= 0)
            pieces_[piece.next].previous = piece.previous;
        else
            delimiterTail_ = piece.previous;
    }

    // Where the search for an opener may stop, per kind of closer: "*" and "_" by the closer's length
    // modulo 3 and whether it can open, "~" by its length.
    static int slot(const Piece& closer) {
        if (closer.marker == u'~') return 12 + (closer.original == 2);
        // "*" uses slots 0 to 5, "_" 6 to 11 and "~" 12 and 13. A "_" run of length 4 that can
        // also open gets 6 + 1 * 2 + 1 = 9.
        return (closer.marker == u'_' ? 6 : 0) + (closer.original % 3) * 2 + (closer.canOpen ? 1 : 0);
    }

    static bool pairs(const Piece& opener, const Piece& closer) {
        if (opener.marker != closer.marker || !opener.canOpen) return false;
        // Tildes are used up as a whole run, so "~" pairs with "~" and "~~" with "~~", but not
        // with each other.
        if (closer.marker == u'~') return opener.count == closer.count;
        const bool eitherBoth = opener.canClose || closer.canOpen;
        const int sum = opener.original + closer.original;
        // When either run could both open and close, lengths adding up to a multiple of three do
        // not pair unless both are multiples themselves. In "*foo**bar*" the middle run is refused
        // (1 + 2 = 3), so the outer stars pair and "**" stays as text.
        return !(eitherBoth && sum % 3 == 0 && !(opener.original % 3 == 0 && closer.original % 3 == 0));
    }

    // Pairs the waiting runs above `bottom`, innermost first, as emphasis, strong emphasis and
    // strikethrough; then none of them waits any longer.
    void processEmphasis(int bottom) {
        // One entry for each value slot() can return. It marks where an earlier search of that
        // kind already failed, so later searches stop there and long rows of unmatched markers
        // stay cheap.
        std::array<int, 14> openersBottom;
        openersBottom.fill(bottom);
        int closer = bottom >= 0 ? pieces_[bottom].next : delimiterHead_;
        while (closer >= 0) {
            auto& close = pieces_[closer];
            if (!close.canClose) {
                closer = close.next;
                continue;
            }
            const int kind = slot(close);
            int opener = close.previous;
            // The search goes backwards from the closer, so the nearest fitting opener wins.
            while (opener >= 0 && opener != bottom && opener != openersBottom[kind] &&
                   !pairs(pieces_[opener], close))
                opener = pieces_[opener].previous;
            if (opener < 0 || opener == bottom || opener == openersBottom[kind]) {
                openersBottom[kind] = close.previous;
                const int next = close.next;
                // A closer without a partner may still open something later if its flags allow;
                // otherwise it leaves the list.
                if (!close.canOpen) unlink(closer);
                closer = next;
                continue;
            }
            auto& open = pieces_[opener];
            // Two markers are taken from each side when both have them, otherwise one. "***a***"
            // first gives strong emphasis and then, on the next turn, emphasis from the single
            // markers left.
            const int used =
                close.marker == u'~' ? close.count : (open.count >= 2 && close.count >= 2 ? 2 : 1);
            const auto style = close.marker == u'~' ? InlineStyle::Strikethrough
                               : used == 2          ? InlineStyle::Strong
                                                    : InlineStyle::Emphasis;
            // The span lies strictly between the two marker pieces, so leftover markers stay
            // outside it: "**a*" gives a plain "*" followed by an emphasised "a".
            styles_.push_back({opener + 1, closer, style});
            open.count -= used;
            close.count -= used;
            // The runs between the pair can no longer pair with anything.
            open.next = closer;
            close.previous = opener;
            // A stop mark on a run just dropped from the list would never be met again, so it
            // moves down to the opener.
            for (auto& stop : openersBottom)
                if (stop > opener && stop < closer) stop = opener;
            if (open.count == 0) {
                // The opener is about to leave the list as well, so marks on it move to the run
                // before it.
                for (auto& stop : openersBottom)
                    if (stop == opener) stop = open.previous;
                unlink(opener);
            }
            if (close.count == 0) {
                // The next run is read before unlinking. A closer with markers left is not
                // advanced, so it looks for another opener.
                const int next = close.next;
                unlink(closer);
                closer = next;
            }
        }
        // Everything above the bottom stops waiting, and its remaining markers are shown as text.
        // Runs at or below the bottom stay available for later closers.
        if (bottom >= 0) {
            pieces_[bottom].next = -1;
            delimiterTail_ = bottom;
        } else {
            delimiterHead_ = delimiterTail_ = -1;
        }
    }

    // ----- links

    qsizetype openBracket(qsizetype at) {
        // The bracket starts out as visible text, so nothing has to be undone if no link follows.
        const int piece = pushPiece(s_.sliced(at, 1));
        // Remembering the last waiting run lets closeBracket() pair only the markers inside the
        // brackets.
        brackets_.push_back({piece, delimiterTail_});
        return at + 1;
    }

    void popBracket() {
        brackets_.pop_back();
        // The mark is lowered with the stack; otherwise a new bracket pushed at the same depth
        // would wrongly count as inactive.
        inactiveBelow_ = qMin(inactiveBelow_, brackets_.size());
    }

    qsizetype closeBracket(qsizetype at) {
        if (brackets_.empty()) {
            appendText(s_.sliced(at, 1));
            return at + 1;
        }
        const auto bracket = brackets_.back();
        // The top bracket has index size - 1 and may become a link only if that is not below the
        // inactive mark.
        const bool active = brackets_.size() - 1 >= inactiveBelow_;
        const auto tail = active ? linkTail(at + 1) : std::nullopt;
        // With no valid tail, "[" and "]" stay as text and the bracket is dropped, so the next "]"
        // meets the one outside it.
        if (!tail) {
            popBracket();
            appendText(s_.sliced(at, 1));
            return at + 1;
        }
        // Markers in the link text are settled first, so no emphasis crosses the link's edge: in
        // "*[a*](b)" the two stars do not pair.
        processEmphasis(bracket.delimiterBottom);
        links_.push_back(tail->destination);
        linkSpans_.push_back({bracket.piece + 1, int(pieces_.size()), int(links_.size()) - 1});
        // The "[" piece is emptied and not erased, because later pieces are referred to by index.
        pieces_[bracket.piece].length = 0;
        popBracket();
        // Links do not nest: every bracket still open before this one is now plain text.
        inactiveBelow_ = brackets_.size();
        // The link's range ends at the current piece count, so text after it must not grow the
        // last piece inside.
        mergeable_ = false;
        return tail->end;
    }

    qsizetype skipSpaceAndOneLineBreak(qsizetype at) const {
        while (at < s_.size() && (s_[at] == u' ' || s_[at] == u'\t'))
            ++at;
        // At most one line feed is passed over; a second one makes the link fail.
        if (at < s_.size() && s_[at] == u'\n') ++at;
        while (at < s_.size() && (s_[at] == u' ' || s_[at] == u'\t'))
            ++at;
        return at;
    }

    bool isEscape(qsizetype at) const {
        return s_[at] == u'\\' && at + 1 < s_.size() && isAsciiPunctuation(s_[at + 1].unicode());
    }

    // "<...>" without line breaks or "<", or a run without spaces and controls whose parentheses balance.
    std::optional<std::pair<QString, qsizetype>> destination(qsizetype at) const {
        if (at < s_.size() && s_[at] == u'<') {
            for (qsizetype end = at + 1; end < s_.size(); ++end) {
                const QChar c = s_[end];
                if (c == u'>') return std::pair{unescaped(at + 1, end), end + 1};
                if (c == u'\n' || c == u'\r' || c == u'<') return std::nullopt;
                // The escaped character is skipped, so "\>" does not end the destination.
                if (isEscape(end)) ++end;
            }
            return std::nullopt;
        }
        int depth = 0;
        qsizetype end = at;
        for (; end < s_.size(); ++end) {
            const char16_t c = s_[end].unicode();
            if (isEscape(end)) {
                ++end;
            } else if (c == '(') {
                if (++depth > maxParenDepth) return std::nullopt;
            } else if (c == ')') {
                // A ")" with no open partner belongs to the link itself. In "(a(b)c)" the depth
                // goes 1, 0, and the last ")" stops the scan with "a(b)c".
                if (depth == 0) break;
                --depth;
            } else if (c == ' ' || isAsciiControl(c)) {
                break;
            }
        }
        // An unclosed "(" means this is not a destination. An empty destination is accepted, so
        // "[a]()" is still a link.
        if (depth != 0) return std::nullopt;
        return std::pair{unescaped(at, end), end};
    }

    // The end of a link title starting at `at`, or nothing.
    std::optional<qsizetype> titleEnd(qsizetype at) const {
        const QChar open = s_[at];
        // A title closes with the quote that opened it, or with ")" after "(", and the
        // parenthesised form may not hold another unescaped "(". Only the end position is
        // returned, as the title's text is not kept.
        const QChar close = open == u'(' ? QChar(u')') : open;
        for (qsizetype end = at + 1; end < s_.size(); ++end) {
            if (isEscape(end))
                ++end;
            else if (s_[end] == close)
                return end + 1;
            else if (open == u'(' && s_[end] == u'(')
                return std::nullopt;
        }
        return std::nullopt;
    }

    // What follows "]" in an inline link: "(", a destination, an optional title, ")".
    std::optional<LinkTail> linkTail(qsizetype at) const {
        if (at >= s_.size() || s_[at] != u'(') return std::nullopt;
        const auto dest = destination(skipSpaceAndOneLineBreak(at + 1));
        if (!dest) return std::nullopt;
        qsizetype end = skipSpaceAndOneLineBreak(dest->second);
        // A title needs white space before it. If it is not closed, `end` stays on its opening
        // character and the check for ")" rejects the link.
        if (end > dest->second && end < s_.size() && QStringView(u"\"'(").contains(s_[end])) {
            if (const auto title = titleEnd(end)) end = skipSpaceAndOneLineBreak(*title);
        }
        if (end >= s_.size() || s_[end] != u')') return std::nullopt;
        return LinkTail{dest->first, end + 1};
    }

    // "<scheme:...>" or "<address@domain>".
    std::optional<LinkTail> autolinkAt(qsizetype at) const {
        const qsizetype from = at + 1;
        if (from < s_.size() && isAsciiLetter(s_[from].unicode())) {
            qsizetype colon = from + 1;
            // The scan may reach one character past the limit, so a scheme of 33 characters is
            // measured as too long and not cut to 32.
            while (colon < s_.size() && colon - from < maxSchemeLength + 1 &&
                   (isAsciiAlnum(s_[colon].unicode()) || QStringView(u"+.-").contains(s_[colon])))
                ++colon;
            const auto scheme = colon - from;
            if (scheme >= 2 && scheme <= maxSchemeLength && colon < s_.size() && s_[colon] == u':') {
                qsizetype end = colon + 1;
                while (end < s_.size() && s_[end] != u'<' && s_[end] != u'>' && s_[end] != u' ' &&
                       !isAsciiControl(s_[end].unicode()))
                    ++end;
                if (end < s_.size() && s_[end] == u'>')
                    return LinkTail{s_.sliced(from, end - from).toString(), end + 1};
            }
        }
        // Whatever did not work as a scheme link is tried as an e-mail address from the same
        // starting point.
        qsizetype end = from;
        while (end < s_.size() && isEmailLocal(s_[end].unicode()))
            ++end;
        if (end == from || end >= s_.size() || s_[end] != u'@') return std::nullopt;
        ++end;
        if (!domainLabel(end)) return std::nullopt;
        while (end < s_.size() && s_[end] == u'.') {
            ++end;
            if (!domainLabel(end)) return std::nullopt;
        }
        if (end >= s_.size() || s_[end] != u'>') return std::nullopt;
        // Only the destination gets "mailto:"; the visible text is the address as written.
        return LinkTail{"mailto:" + s_.sliced(from, end - from).toString(), end + 1};
    }

    // Moves `at` past one label, which may not begin or end with a hyphen. A label over the limit
    // leaves `at` on a further letter, so the caller finds neither "." nor ">" and gives up.
    bool domainLabel(qsizetype& at) const {
        const qsizetype from = at;
        while (at < s_.size() && at - from < maxDomainLabel &&
               (isAsciiAlnum(s_[at].unicode()) || s_[at] == u'-'))
            ++at;
        return at > from && s_[from] != u'-' && s_[at - 1] != u'-';
    }

    qsizetype autolink(qsizetype at) {
        const auto link = autolinkAt(at);
        if (!link) {
            appendText(s_.sliced(at, 1));
            return at + 1;
        }
        // The shown text leaves out both angle brackets: "<ab:c>" at 0 ends at 6, so 6 - 0 - 2 = 4
        // characters are kept.
        const int piece = pushPiece(s_.sliced(at + 1, link->end - at - 2));
        links_.push_back(link->destination);
        linkSpans_.push_back({piece, piece + 1, int(links_.size()) - 1});
        return link->end;
    }

    // ----- the result

    StyledText assemble() const {
        const int count = int(pieces_.size());
        // Style ranges are stored as changes at their edges: a style on pieces 1 and 2 adds one at
        // 1 and takes one away at 3. The extra entry is for ranges ending after the last piece.
        QVarLengthArray<std::array<int, 4>, 32> changes(count + 1, std::array<int, 4>{});
        for (const auto& span : styles_) {
            // Turns the style's flag into an array index, so each style must be a single bit among
            // the lowest four.
            const int bit = std::countr_zero(unsigned(span.style));
            ++changes[span.first][bit];
            --changes[span.end][bit];
        }
        // A link inside a link's text (an autolink) keeps its own destination.
        QVarLengthArray<int, 32> linkOf(count, -1);
        // An autolink is recorded before the link around it closes, so the first link to claim a
        // piece is the inner one.
        for (const auto& span : linkSpans_)
            for (int piece = span.first; piece < span.end; ++piece)
                if (linkOf[piece] < 0) linkOf[piece] = span.link;

        static const QString noLink;
        StyledText styled;
        styled.runs.reserve(count);
        std::array<int, 4> depth{};
        QVarLengthArray<QStringView, 32> parts; // of the run being gathered
        InlineStyles runStyles;
        QString runLink; // links to the same place, or to nowhere, read as one
        // Joins the gathered views into one string, with the length summed first so that it is
        // allocated once.
        const auto finishRun = [&] {
            if (parts.isEmpty()) return;
            qsizetype length = 0;
            for (const auto part : parts)
                length += part.size();
            QString text(length, Qt::Uninitialized);
            QChar* out = text.data();
            for (const auto part : parts)
                out = std::copy(part.begin(), part.end(), out);
            styled.runs.append(InlineRun{text, runStyles, runLink});
            parts.clear();
        };
        for (int index = 0; index < count; ++index) {
            InlineStyles styles;
            for (int bit = 0; bit < 4; ++bit) {
                // Counting depth lets a style nested in itself last until its outermost range
                // ends. This must happen for empty pieces too, since ranges can start or end on
                // them.
                depth[bit] += changes[index][bit];
                if (depth[bit] > 0) styles |= InlineStyle(1u << bit);
            }
            const auto& piece = pieces_[index];
            // For a marker run only the unused markers are shown; its stored length is the
            // original one.
            const auto length = piece.marker ? piece.count : piece.length;
            // Empty pieces are skipped before the comparison below, so a used-up marker does not
            // split a run.
            if (length == 0) continue;
            const QString& link = linkOf[index] >= 0 ? links_[linkOf[index]] : noLink;
            if (styles != runStyles || link != runLink) {
                finishRun();
                runStyles = styles;
                runLink = link;
            }
            parts.append(QStringView(piece.data, length));
        }
        finishRun();
        return styled;
    }

    struct BacktickRuns {
        std::vector<qsizetype> starts;
        size_t cursor = 0;
    };

    const QStringView s_;
    std::vector<QString> decoded_;
    QVarLengthArray<Piece, 32> pieces_;
    // True while the last piece is plain text that adjoining text may extend, so it also implies
    // that pieces_ is not empty.
    bool mergeable_ = false;
    // Ends of the list of waiting marker runs, as indices into pieces_; both are -1 when none
    // waits.
    int delimiterHead_ = -1;
    int delimiterTail_ = -1;
    QVarLengthArray<Bracket, 8> brackets_;
    // Open brackets at stack positions below this cannot become links any more.
    qsizetype inactiveBelow_ = 0;
    QVarLengthArray<StyleSpan, 16> styles_;
    QVarLengthArray<LinkSpan, 8> linkSpans_;
    std::vector<QString> links_;
    QHash<qsizetype, BacktickRuns> backtickRuns_;
    bool backtickRunsListed_ = false;
};

} // namespace

StyledText parse(const QString& text) {
    // Most card texts carry no Markdown at all; they come back as they are, without a copy.
    const auto special = std::find_if(text.cbegin(), text.cend(),
                                      [](QChar c) { return c.unicode() < 128 && isSpecial[c.unicode()]; });
    // Empty text gives no runs at all, not one empty run.
    if (special == text.cend()) return text.isEmpty() ? StyledText{} : StyledText{{InlineRun{text, {}, {}}}};
    return Parser(text).run(special - text.cbegin());
}

} // namespace InlineMarkdown
