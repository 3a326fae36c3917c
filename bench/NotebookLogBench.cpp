// The notebook log's costs: catching up on a long call's log (against parsing its lines alone, in
// alternating pairs) and the memory the notebook then holds, an idle poll (time and system calls), a poll
// bringing one card into notebooks of growing size, and a burst of deletes.
#include "Pairs.h"
#include "notebook/LogTail.h"
#include "notebook/NotebookFold.h"
#include "notebook/NotebookLog.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <memory>
#include <random>
#include <unistd.h>

namespace {

// Cards as the agent side writes them: a few words of title, a Markdown body, links, sources, actions,
// sometimes options; with topics, statuses and the app's votes and action records between them.
class CardGenerator {
public:
    QByteArray line(int n) {
        const int roll = int(random_() % 100);
        QJsonObject record;
        record.insert("at", qint64(1767225600000) + n * 1500);
        if (roll < 4) {
            record.insert("type", "topic");
            record.insert("title", words(3, 6));
        } else if (roll < 10) {
            record.insert("type", "status");
            record.insert("text", words(3, 8));
        } else if (roll < 16 && n > 0) {
            record.insert("type", "vote");
            record.insert("note", id(int(random_() % unsigned(n))));
            record.insert("vote", roll % 2 ? "up" : "down");
            record.insert("source", "thumb");
        } else if (roll < 19 && n > 0) {
            record.insert("type", "action");
            record.insert("note", id(int(random_() % unsigned(n))));
            record.insert("index", 0);
            record.insert("state", "done");
            record.insert("text", "Copied");
        } else {
            record = card(n);
        }
        return QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
    }

    QJsonObject card(int n) {
        QJsonObject record{{"type", "note"},
                           {"id", id(n)},
                           {"title", words(4, 9)},
                           {"at", qint64(1767225600000) + n * 1500}};
        record.insert("body", words(12, 30) + ".\n\n- " + words(4, 10) + "\n- **" + words(2, 4) + "** " +
                                  words(4, 10));
        record.insert("alert", random_() % 10 == 0);
        QJsonArray links;
        for (unsigned i = random_() % 3; i > 0; --i)
            links.append(
                QJsonObject{{"title", words(2, 5)}, {"url", "https://wiki.example.com/" + words(1, 1)}});
        record.insert("links", links);
        record.insert("sources", QJsonArray{"transcript", "wiki/" + words(1, 1) + ".md"});
        QJsonArray actions{QJsonObject{{"type", "copy"}, {"label", "Copy"}, {"text", words(6, 14)}}};
        if (random_() % 2)
            actions.append(QJsonObject{{"type", "do"}, {"label", "Draft a reply"}, {"prompt", words(8, 16)}});
        record.insert("actions", actions);
        if (random_() % 5 == 0) {
            QJsonArray options;
            for (int i = 0; i < 3; ++i)
                options.append(QJsonObject{{"name", words(2, 4)},
                                           {"pros", QJsonArray{words(3, 6)}},
                                           {"cons", QJsonArray{words(3, 6)}},
                                           {"state", "open"}});
            record.insert("options", options);
        }
        return record;
    }

    static QString id(int n) { return QStringLiteral("card-%1").arg(n); }

private:
    QString words(int least, int most) {
        static const QStringList vocabulary = QString("budget release vendor pricing customer meeting Friday "
                                                      "roadmap launch design review hiring contract renewal "
                                                      "security audit migration latency dashboard quarter")
                                                  .split(' ');
        const int count = least + int(random_() % unsigned(most - least + 1));
        QStringList picked;
        for (int i = 0; i < count; ++i)
            picked.append(vocabulary[int(random_() % unsigned(vocabulary.size()))]);
        return picked.join(' ');
    }

    std::mt19937 random_{20260101};
};

QByteArray generateLog(int records) {
    CardGenerator generator;
    QByteArray log;
    for (int n = 0; n < records; ++n)
        log += generator.line(n);
    return log;
}

const QByteArray& catchUpLog() {
    static const QByteArray log = generateLog(100'000);
    return log;
}

NotebookLog::Setup quietSetup(const QString& root) {
    NotebookLog::Setup setup;
    setup.root = root;
    setup.timer = false;
    setup.after = [](double, std::function<void()>) {};
    setup.budget = qint64(1) << 30;
    return setup;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

// The bare parse the fold is measured against: the log cut into lines, each parsed by QJsonDocument.
qsizetype parseOnly(const QByteArray& log) {
    qsizetype objects = 0;
    qsizetype start = 0;
    while (start < log.size()) {
        qsizetype end = log.indexOf('\n', start);
        if (end < 0) end = log.size();
        objects +=
            QJsonDocument::fromJson(QByteArray::fromRawData(log.constData() + start, end - start)).isObject();
        start = end + 1;
    }
    return objects;
}

// What a catch-up does in memory: cut lines, parse, fold, as the model does.
std::unique_ptr<NotebookFold> foldAll(const QByteArray& log) {
    auto fold = std::make_unique<NotebookFold>();
    LogTail tail;
    tail.feed(log, [&](QByteArrayView line, quint64) { fold->applyLine(line); });
    return fold;
}

// Heap bytes in use, small blocks and mapped ones alike.
size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// (a) The catch-up fold of 100,000 records against the bare parse, in alternating pairs; and the heap the
// folded notebook holds against the log's size.
void BM_CatchUpFold(benchmark::State& state) {
    const QByteArray& log = catchUpLog();
    std::unique_ptr<NotebookFold> fold;
    qsizetype parsed = 0;
    const Pairs::Side ours{[&] { fold = foldAll(log); }, [] {}, [&] { fold.reset(); }};
    const Pairs::Side bare{[&] { parsed = parseOnly(log); }};
    for (auto _ : state) {
        const Pairs::Figures figures = Pairs::measure(ours, bare, Pairs::count(15));
        Pairs::report(state, figures, "catch-up fold of 100k records / bare QJsonDocument parse", 1.5);
    }
    benchmark::DoNotOptimize(parsed);
}
BENCHMARK(BM_CatchUpFold)->Iterations(1)->Unit(benchmark::kMillisecond);

// (a) The heap the notebook holds once the model has caught up on the log, against the log's size.
void BM_CatchUpMemory(benchmark::State& state) {
    QTemporaryDir root;
    const QByteArray& bytes = catchUpLog();
    writeFile(root.path() + "/calls/c/notebook.jsonl", bytes);
    for (auto _ : state) {
        malloc_trim(0);
        const size_t before = heapInUse();
        auto log = std::make_unique<NotebookLog>(quietSetup(root.path()));
        log->setPinned("c");
        log->poll();
        malloc_trim(0);
        const size_t held = heapInUse() - before;
        state.counters["held_MB"] = double(held) / 1e6;
        state.counters["log_MB"] = double(bytes.size()) / 1e6;
        state.counters["held/log"] = double(held) / double(bytes.size());
        std::printf(
            "the caught-up notebook holds %.1f MB of heap for a %.1f MB log: %.2f x (goal at most 2)\n",
            double(held) / 1e6, double(bytes.size()) / 1e6, double(held) / double(bytes.size()));
    }
}
BENCHMARK(BM_CatchUpMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// (a) The whole catch-up from a file, as the model does it after following a new call, against the bare
// parse of the same bytes in memory.
void BM_CatchUpFromFile(benchmark::State& state) {
    QTemporaryDir root;
    writeFile(root.path() + "/calls/c/notebook.jsonl", catchUpLog());
    std::unique_ptr<NotebookLog> log;
    qsizetype parsed = 0;
    const Pairs::Side ours{[&] {
                               log = std::make_unique<NotebookLog>(quietSetup(root.path()));
                               log->setPinned("c");
                               log->poll();
                           },
                           [] {}, [&] { log.reset(); }};
    const Pairs::Side bare{[&] { parsed = parseOnly(catchUpLog()); }};
    for (auto _ : state) {
        const Pairs::Figures figures = Pairs::measure(ours, bare, Pairs::count(15));
        Pairs::report(state, figures, "catch-up from the file / bare QJsonDocument parse", 1.5);
    }
    benchmark::DoNotOptimize(parsed);
}
BENCHMARK(BM_CatchUpFromFile)->Iterations(1)->Unit(benchmark::kMillisecond);

// (b) A poll that finds nothing new, following a pinned call or the one calls/current names.
void BM_IdlePoll(benchmark::State& state) {
    const bool pinned = state.range(0) == 1;
    QTemporaryDir root;
    CardGenerator generator;
    writeFile(root.path() + "/calls/c/notebook.jsonl", generator.line(0) + generator.line(1));
    writeFile(root.path() + "/calls/current", "c\n");
    NotebookLog log(quietSetup(root.path()));
    if (pinned) log.setPinned("c");
    log.poll();
    const quint64 before = LogTail::systemCalls();
    for (auto _ : state)
        log.poll();
    state.counters["syscalls/poll"] = double(LogTail::systemCalls() - before) / double(state.iterations());
    state.SetLabel(pinned ? "pinned" : "calls/current");
}
BENCHMARK(BM_IdlePoll)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// (c) A poll bringing one new card into a notebook of 1k, 10k or 100k cards.
void BM_PollNewCard(benchmark::State& state) {
    const int cards = int(state.range(0));
    QTemporaryDir root;
    const QString path = root.path() + "/calls/c/notebook.jsonl";
    CardGenerator generator;
    QByteArray existing;
    for (int n = 0; n < cards; ++n)
        existing += QJsonDocument(generator.card(n)).toJson(QJsonDocument::Compact) + '\n';
    writeFile(path, existing);
    NotebookLog log(quietSetup(root.path()));
    log.setPinned("c");
    log.poll();
    int told = 0;
    QObject::connect(&log, &NotebookLog::entriesChanged, [&] { ++told; });
    const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_APPEND);
    const quint64 before = LogTail::systemCalls();
    int next = cards;
    for (auto _ : state) {
        state.PauseTiming();
        const QByteArray line = QJsonDocument(generator.card(next++)).toJson(QJsonDocument::Compact) + '\n';
        if (::write(fd, line.constData(), size_t(line.size())) != line.size())
            state.SkipWithError("write failed");
        state.ResumeTiming();
        log.poll();
    }
    ::close(fd);
    if (log.notes().size() != next) state.SkipWithError("a card was not folded");
    state.counters["told/poll"] = double(told) / double(state.iterations());
    state.counters["syscalls/poll"] = double(LogTail::systemCalls() - before) / double(state.iterations());
}
BENCHMARK(BM_PollNewCard)->Arg(1000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// (d) One read folding as many "delete" records as the notebook has cards, oldest card first: each
// delete should cost what a vote costs, whatever the notebook's size.
void BM_DeleteEveryCard(benchmark::State& state) {
    const int cards = int(state.range(0));
    QByteArray notes, deletes;
    for (int n = 0; n < cards; ++n) {
        const QByteArray id = CardGenerator::id(n).toUtf8();
        notes += R"({"type":"note","id":")" + id + R"(","title":"Card","at":1767225600000})" + '\n';
        deletes += R"({"type":"delete","note":")" + id + R"(","at":1767225700000})" + '\n';
    }
    for (auto _ : state) {
        state.PauseTiming();
        NotebookFold fold;
        LogTail tail;
        const auto apply = [&](QByteArrayView line, quint64) { fold.applyLine(line); };
        tail.feed(notes, apply);
        state.ResumeTiming();
        tail.feed(deletes, apply);
        benchmark::DoNotOptimize(fold.entries().size());
    }
    state.SetItemsProcessed(state.iterations() * cards);
}
BENCHMARK(BM_DeleteEveryCard)->Arg(1000)->Arg(10'000)->Unit(benchmark::kMillisecond);

} // namespace
