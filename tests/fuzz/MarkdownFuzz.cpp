// Card texts through the Markdown blocks and the inline runs: neither hangs nor crashes, runs are never
// empty and neighbours always differ in style or link, and text with every punctuation mark escaped comes
// back verbatim as one plain run.
// Covers: text/InlineMarkdown.cpp text/MarkdownBlocks.cpp
#include "FuzzSupport.h"
#include "text/InlineMarkdown.h"
#include "text/MarkdownBlocks.h"

namespace {

// Two equal neighbours would mean the parser failed to merge them, so each run is compared with
// the one before it; source serves only the messages.
void checkRuns(const StyledText& styled, const QString& source) {
    for (qsizetype i = 0; i < styled.runs.size(); ++i) {
        const InlineRun& run = styled.runs[i];
        FUZZ_CHECK(!run.text.isEmpty(), "run %lld of %s is empty", qlonglong(i), qPrintable(source));
        if (i == 0) continue;
        const InlineRun& previous = styled.runs[i - 1];
        FUZZ_CHECK(previous.styles != run.styles || previous.link != run.link,
                   "runs %lld and %lld of %s have the same style and link", qlonglong(i - 1), qlonglong(i),
                   qPrintable(source));
    }
}

bool isASCIIPunctuation(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '!' && u <= '/') || (u >= ':' && u <= '@') || (u >= '[' && u <= '`') ||
           (u >= '{' && u <= '~');
}

// The backslash lies in the range from '[' to '`', so it is escaped as well: a*b becomes a\*b, and
// a single backslash becomes two. Spaces, line breaks and non-ASCII characters stay as they are.
QString escaped(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if (isASCIIPunctuation(c)) out += u'\\';
        out += c;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz::Bytes input(data, size);
    // One bit chooses the decoding. Raw units can carry lone surrogates into the parser, which
    // fromUtf8 cannot produce because it replaces invalid bytes.
    const bool rawUnits = input.byte() & 1;
    const QByteArray bytes = input.rest();
    const QString text = rawUnits ? Fuzz::units(bytes) : QString::fromUtf8(bytes);

    const StyledText styled = InlineMarkdown::parse(text);
    checkRuns(styled, text);

    const StyledText plain = InlineMarkdown::parse(escaped(text));
    checkRuns(plain, text);
    FUZZ_CHECK(plain.plainText() == text, "escaped text came back as %s", qPrintable(plain.plainText()));
    // Empty text may give no run at all, so the single run is looked at only when there is one.
    FUZZ_CHECK(plain.runs.size() <= 1 &&
                   (plain.runs.isEmpty() || (!plain.runs[0].styles && plain.runs[0].link.isEmpty())),
               "escaped text came back styled in %lld runs", qlonglong(plain.runs.size()));

    for (const MarkdownBlocks::Block& block : MarkdownBlocks::parseUncached(text)) {
        // The answer is discarded: cells are only tested for getting through the call, while block
        // texts and items also have their runs checked.
        for (const QStringList& row : block.rows)
            for (const QString& cell : row)
                MarkdownBlocks::looksNumeric(cell);
        if (!block.text.isEmpty()) checkRuns(MarkdownBlocks::inlineStylesUncached(block.text), block.text);
        for (const QString& item : block.items)
            checkRuns(MarkdownBlocks::inlineStylesUncached(item), item);
    }
    return 0;
}
