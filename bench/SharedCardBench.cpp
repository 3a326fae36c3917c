// Encoding the largest card the agent can write: every field at its limit, so that the shrinking
// runs all the way (sources, the body halved to nothing, every link and all but one action).
#include "text/SharedCard.h"

#include <benchmark/benchmark.h>

namespace {

SharedCard::Card worstCard() {
    using SharedCard::Action;
    SharedCard::Card card;
    card.alert = true;
    // Wiki links everywhere make every text go through the rewriting passes.
    card.title = "[[plans/q3|Q3]] " + QString(SharedCard::maxTitle, QChar(0x00e9));
    card.body = QString("See [[notes/budget]] and [the doc](https://x.org/d). ").repeated(40);
    for (int i = 0; i < SharedCard::maxLinks + 2; ++i)
        card.links.append({QString(SharedCard::maxLinkTitle, 'l'),
                           "https://wiki.example.org/" + QString(SharedCard::maxURL - 25, 'u')});
    for (int i = 0; i < SharedCard::maxSources + 2; ++i)
        card.sources.append("![[chart.png]] " + QString(SharedCard::maxSource, 's'));
    // Three-byte characters: each copy text alone nearly fills the document.
    for (int i = 0; i < SharedCard::maxActions + 1; ++i)
        card.actions.append(
            Action::copy(QString(SharedCard::maxLabel, 'a'), QString(SharedCard::maxCopy, QChar(0x4e2d))));
    return card;
}

void SharedCardWorstCase(benchmark::State& state) {
    const auto card = worstCard();
    qsizetype bytes = 0;
    for (auto _ : state) {
        const auto json = SharedCard::json(card);
        bytes = json.size();
        benchmark::DoNotOptimize(json);
    }
    state.counters["json_bytes"] = double(bytes);
}
BENCHMARK(SharedCardWorstCase)->Unit(benchmark::kMicrosecond);

} // namespace
