// Parsing card Markdown into blocks and styling every span inline, over a 1 MiB corpus of card-like
// texts and over the same corpus cut into card-sized texts, against md4c reading the same bytes with its
// inline spans; the ratios in alternating pairs.
#include "Pairs.h"
#include "text/MarkdownBlocks.h"

#include <QRandomGenerator>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <md4c.h>
#include <string>
#include <utility>

namespace {

// Cards as the agent writes them: short paragraphs with inline styles and links, lists, now and then
// a table, a heading or a code block, separated by blank lines.
QString cardCorpus(qsizetype bytes) {
    const QStringList words{"call",     "budget", "the",  "vendor", "quarter", "plan",    "risk",  "we",
                            "timeline", "ship",   "next", "owner",  "review",  "metrics", "scope", "and",
                            "launch",   "team",   "cost", "draft",  "notes",   "for",     "to",    "is"};
    // The fixed seed makes the same corpus in every run, so figures from different runs compare.
    QRandomGenerator random(2024);
    const auto word = [&] { return words[random.bounded(int(words.size()))]; };
    const auto sentence = [&] {
        QString text;
        const int count = random.bounded(6, 16);
        for (int i = 0; i < count; ++i) {
            if (i) text += ' ';
            // Six of the 14 outcomes carry inline markup, so about 43 % of the picks are styled
            // and the rest are plain words.
            switch (random.bounded(14)) {
            case 0:
                text += "**" + word() + " " + word() + "**";
                break;
            case 1:
                text += "*" + word() + "*";
                break;
            case 2:
                text += "`" + word() + "()`";
                break;
            case 3:
                text += "[" + word() + "](https://wiki.example.org/" + word() + "/" + word() + ")";
                break;
            case 4:
                text += "~~" + word() + "~~";
                break;
            case 5:
                text += "_" + word() + "_";
                break;
            default:
                text += word();
            }
        }
        return text + ".";
    };
    QString corpus;
    // Stops after the block that crosses the limit, so the corpus can end up to one block over it.
    while (corpus.size() < bytes) { // the corpus is ASCII: one byte a character
        switch (random.bounded(8)) {
        case 0:
            corpus += "## " + word() + " " + word() + "\n";
            break;
        case 1:
            for (int i = 0; i < 3; ++i)
                corpus += "- " + sentence() + "\n";
            break;
        case 2:
            for (int i = 1; i <= 3; ++i)
                corpus += QString::number(i) + ". " + sentence() + "\n";
            break;
        case 3:
            corpus += "| Item | Owner | Cost |\n|---|---|---:|\n";
            for (int i = 0; i < 4; ++i)
                corpus += "| " + word() + " | **" + word() + "** | $" +
                          QString::number(random.bounded(9999)) + " |\n";
            break;
        case 4:
            corpus += "```\nlet " + word() + " = " + word() + "(1, 2)\nprint(" + word() + ")\n```\n";
            break;
        default:
            corpus += sentence() + " " + sentence() + "\n" + sentence() + "\n";
        }
        // Blocks end in a newline already, so this one makes the blank line that separates them
        // and at which cards() cuts.
        corpus += "\n";
    }
    return corpus;
}

const QString& corpus() {
    static const QString text = cardCorpus(1 << 20);
    return text;
}

const QByteArray& corpusUtf8() {
    // Converted once, because md4c reads UTF-8 bytes; its size is also the byte count the
    // throughput figures share.
    static const QByteArray bytes = corpus().toUtf8();
    return bytes;
}

// Adds up the style runs of all blocks, with one styling call per paragraph, heading, list item or
// table cell; a table of three columns and four rows takes 3 + 12 = 15 calls. The sum gives
// callers a result to keep, so the work is not optimised away.
qsizetype styleAll(const QList<MarkdownBlocks::Block>& blocks) {
    using Kind = MarkdownBlocks::Block::Kind;
    qsizetype runs = 0;
    const auto style = [&](const QString& text) {
        runs += MarkdownBlocks::inlineStylesUncached(text).runs.size();
    };
    for (const auto& block : blocks) {
        switch (block.kind) {
        case Kind::Paragraph:
        case Kind::Heading:
            style(block.text);
            break;
        case Kind::List:
            for (const auto& item : block.items)
                style(item);
            break;
        case Kind::Table:
            for (const auto& cell : block.header)
                style(cell);
            for (const auto& row : block.rows)
                for (const auto& cell : row)
                    style(cell);
            break;
        // Code is literal text in Markdown, so there are no inline spans to find.
        case Kind::Code:
            break;
        }
    }
    return runs;
}

void MarkdownBlocksParseAndStyle(benchmark::State& state) {
    for (auto _ : state) {
        const auto blocks = MarkdownBlocks::parseUncached(corpus());
        benchmark::DoNotOptimize(styleAll(blocks));
    }
    state.SetBytesProcessed(state.iterations() * corpusUtf8().size());
}
BENCHMARK(MarkdownBlocksParseAndStyle)->Unit(benchmark::kMillisecond);

// Its distance from MarkdownBlocksParseAndStyle is what the inline styling costs.
void MarkdownBlocksParseOnly(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownBlocks::parseUncached(corpus()));
    state.SetBytesProcessed(state.iterations() * corpusUtf8().size());
}
BENCHMARK(MarkdownBlocksParseOnly)->Unit(benchmark::kMillisecond);

// md4c hands out its text through callbacks; collecting it keeps the work comparable to ours.
struct Md4cSink {
    // Holds the text since the last block was entered; entering another clears it.
    std::string text;
    size_t spans = 0;
};

size_t md4cSpans(const QByteArray& bytes) {
    // Zeroed because md4c has reserved fields that must be 0 or null.
    MD_PARSER parser{};
    // Tables and strikethrough are extensions that md4c leaves off by default; the corpus has
    // both, so without the flags md4c would do less work than our side.
    parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_NOHTML;
    // Returning 0 lets the parse go on; another value would stop it. The lambdas capture nothing,
    // so that they convert to C function pointers, and reach the sink through the last argument.
    parser.enter_block = [](MD_BLOCKTYPE, void*, void* sink) {
        static_cast<Md4cSink*>(sink)->text.clear();
        return 0;
    };
    parser.leave_block = [](MD_BLOCKTYPE, void*, void*) { return 0; };
    parser.enter_span = [](MD_SPANTYPE, void*, void* sink) {
        ++static_cast<Md4cSink*>(sink)->spans;
        return 0;
    };
    parser.leave_span = [](MD_SPANTYPE, void*, void*) { return 0; };
    parser.text = [](MD_TEXTTYPE, const MD_CHAR* text, MD_SIZE size, void* sink) {
        static_cast<Md4cSink*>(sink)->text.append(text, size);
        return 0;
    };
    Md4cSink sink;
    md_parse(bytes.constData(), MD_SIZE(bytes.size()), &parser, &sink);
    return sink.spans;
}

void Md4cParse(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(md4cSpans(corpusUtf8()));
    state.SetBytesProcessed(state.iterations() * corpusUtf8().size());
}
BENCHMARK(Md4cParse)->Unit(benchmark::kMillisecond);

// The corpus cut at blank lines into texts of a card's size (about 600 bytes), as the notebook renders
// them one by one.
const QList<QString>& cards() {
    static const QList<QString> texts = [] {
        QList<QString> made;
        QString card;
        // The split drops the blank lines, so the loop puts one back after each block.
        for (const QString& block : corpus().split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)) {
            card += block + QStringLiteral("\n\n");
            // Closes a card at the first block that brings it to 600 characters: blocks of 350 and
            // 300 give 352, then 654 with their blank lines. A shorter remainder at the end is
            // left out.
            if (card.size() >= 600) made.append(std::exchange(card, QString()));
        }
        return made;
    }();
    return texts;
}

// Made from cards(), so md4c reads the same texts, without the conversion in its timing.
const QList<QByteArray>& cardsUtf8() {
    static const QList<QByteArray> texts = [] {
        QList<QByteArray> made;
        for (const QString& card : cards())
            made.append(card.toUtf8());
        return made;
    }();
    return texts;
}

// Our parse and inline styling against md4c, in alternating pairs: over the 1 MiB corpus at once, and
// over the same corpus as card-sized texts.
void BM_RatioToMd4c(benchmark::State& state) {
    const bool whole = state.range(0) == 1;
    qsizetype runs = 0;
    size_t spans = 0;
    // The static texts are built on first use, which falls at the latest into the warm-up runs of
    // Pairs::measure, whose times are dropped.
    const Pairs::Side ours{[&] {
        if (whole) {
            runs += styleAll(MarkdownBlocks::parseUncached(corpus()));
            return;
        }
        for (const QString& card : cards())
            runs += styleAll(MarkdownBlocks::parseUncached(card));
    }};
    const Pairs::Side md4c{[&] {
        if (whole) {
            spans += md4cSpans(corpusUtf8());
            return;
        }
        for (const QByteArray& card : cardsUtf8())
            spans += md4cSpans(card);
    }};
    for (auto _ : state) {
        // With 41 pairs the median is the sorted ratio at index 20, a measured one rather than an
        // interpolated one. KIV_PAIRS replaces the count when set.
        const Pairs::Figures figures = Pairs::measure(ours, md4c, Pairs::count(41));
        // The 1.5 is a goal printed beside the ratio; missing it fails nothing.
        Pairs::report(state, figures,
                      whole ? "Markdown over 1 MiB / md4c"
                            : QStringLiteral("Markdown over %1 card-sized texts / md4c")
                                  .arg(cards().size())
                                  .toStdString(),
                      1.5);
    }
    benchmark::DoNotOptimize(runs);
    benchmark::DoNotOptimize(spans);
    state.SetLabel(whole ? "1 MiB at once" : "card-sized texts");
}
// One iteration is enough, since Pairs::measure repeats the work itself; the benchmark's own time
// covers all pairs and warm-ups, so the ratio counters are the figures to read.
BENCHMARK(BM_RatioToMd4c)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
