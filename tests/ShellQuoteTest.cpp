/*
 * Checks shell quoting in two ways over one table: against the exact expected text, and by letting
 * a real zsh parse the result. The first pins the form, the second proves that the form means the
 * original text.
 */
#include "text/ShellQuote.h"

#include "platform/Spawn.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

struct QuoteCase {
    const char* name;
    const char* text;
    const char* quoted;
    friend void PrintTo(const QuoteCase& c, std::ostream* os) { *os << c.name; }
};

class QuoteTest : public testing::TestWithParam<QuoteCase> {};

// A single quote cannot appear inside single quotes, so each one closes the word, adds an escaped
// quote and reopens it: it's becomes 'it'\''s'. Everything else, backslashes and newlines
// included, stays as it is.
const QuoteCase quoteCases[] = {
    {"plain", "abc", "'abc'"},
    {"empty", "", "''"},
    {"singleQuote", "it's", "'it'\\''s'"},
    {"onlyQuotes", "''", "''\\'''\\'''"},
    {"newline", "a\nb", "'a\nb'"},
    {"dollar", "$HOME ${PATH}", "'$HOME ${PATH}'"},
    {"backtick", "`id` $(id)", "'`id` $(id)'"},
    {"leadingDash", "-rf", "'-rf'"},
    {"spacesAndGlob", " * ? [a] ", "' * ? [a] '"},
    {"backslash", "a\\'b", "'a\\'\\''b'"},
    {"utf8", "caf\xc3\xa9 \xe2\x80\x94", "'caf\xc3\xa9 \xe2\x80\x94'"},
};

TEST_P(QuoteTest, QuotesAsOneSingleQuotedWord) {
    EXPECT_EQ(ShellQuote::quote(QString::fromUtf8(GetParam().text)), QString::fromUtf8(GetParam().quoted));
}

// zsh itself must read the quoted text back as exactly one word holding the original text.
TEST_P(QuoteTest, RoundTripsThroughZsh) {
    const QString text = QString::fromUtf8(GetParam().text);
    auto out = std::make_shared<Pipe>();
    auto process = DisclaimedProcess::make();
    process->executable = QStringLiteral("/bin/zsh");
    // The -f skips the user's startup files, whose output would spoil the comparison. The -- keeps
    // -rf from being read as options, and print -r leaves backslashes alone.
    process->arguments = {"-fc", "set -- " + ShellQuote::quote(text) + "; print -rn -- \"$#:$1\""};
    process->standardOutput = StdStream::of(out);
    process->run();
    QByteArray got;
    char buffer[256];
    // Reads to the end before waiting, so the child cannot block on a full pipe.
    for (ssize_t n; (n = ::read(out->readFd(), buffer, sizeof buffer)) > 0;)
        got.append(buffer, n);
    process->waitUntilExit();
    EXPECT_EQ(process->terminationStatus(), 0);
    EXPECT_EQ(QString::fromUtf8(got), "1:" + text);
}

INSTANTIATE_TEST_SUITE_P(ShellQuote, QuoteTest, testing::ValuesIn(quoteCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
