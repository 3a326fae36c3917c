// The notebook log's costs: catching up on a long call's log (against parsing its lines alone), an idle
// poll (time and system calls), a poll bringing one card into notebooks of growing size, and a burst of
// deletes.
#include "notebook/LogTail.h"
#include "notebook/NotebookFold.h"
#include "notebook/NotebookLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <map>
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

// (a) The baseline: the log's lines parsed by QJsonDocument and nothing else.
void BM_ParseOnly(benchmark::State& state) {
    const QList<QByteArray> lines = catchUpLog().split('\n');
    for (auto _ : state) {
        qsizetype objects = 0;
        for (const QByteArray& line : lines)
            objects += QJsonDocument::fromJson(line).isObject();
        benchmark::DoNotOptimize(objects);
    }
    state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

// (a) What a catch-up does in memory: cut lines, parse, fold.
void BM_CatchUpFold(benchmark::State& state) {
    for (auto _ : state) {
        auto fold = std::make_unique<NotebookFold>();
        LogTail tail;
        tail.feed(catchUpLog(), [&](QByteArrayView line, quint64) {
            const QJsonDocument document =
                QJsonDocument::fromJson(QByteArray::fromRawData(line.data(), line.size()));
            if (document.isObject()) fold->apply(document.object());
        });
        benchmark::DoNotOptimize(fold->entries().size());
        // Letting go of the notebook belongs to the next change of call, not to this catch-up.
        state.PauseTiming();
        fold.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_CatchUpFold)->Unit(benchmark::kMillisecond);

// (a) The whole catch-up from a file, as the model does it after following a new call.
void BM_CatchUpFromFile(benchmark::State& state) {
    QTemporaryDir root;
    writeFile(root.path() + "/calls/c/notebook.jsonl", catchUpLog());
    for (auto _ : state) {
        auto log = std::make_unique<NotebookLog>(quietSetup(root.path()));
        log->setPinned("c");
        log->poll();
        benchmark::DoNotOptimize(log->entries().size());
        state.PauseTiming();
        log.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_CatchUpFromFile)->Unit(benchmark::kMillisecond);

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
        const auto apply = [&](QByteArrayView line, quint64) {
            fold.apply(QJsonDocument::fromJson(QByteArray::fromRawData(line.data(), line.size())).object());
        };
        tail.feed(notes, apply);
        state.ResumeTiming();
        tail.feed(deletes, apply);
        benchmark::DoNotOptimize(fold.entries().size());
    }
    state.SetItemsProcessed(state.iterations() * cards);
}
BENCHMARK(BM_DeleteEveryCard)->Arg(1000)->Arg(10'000)->Unit(benchmark::kMillisecond);

// Keeps each run's time so the catch-up can be stated against the bare parse.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // The fastest repetition: the machine is shared, and noise only ever adds time.
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            const std::string name = run.run_name.function_name;
            const double time = run.GetAdjustedRealTime();
            if (!times_.count(name) || time < times_[name]) times_[name] = time;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const double parse = times_["BM_ParseOnly"];
        if (parse <= 0) return;
        for (const char* name : {"BM_CatchUpFold", "BM_CatchUpFromFile"}) {
            if (times_.count(name))
                std::printf("%s / BM_ParseOnly = %.2f (target at most 1.5)\n", name, times_[name] / parse);
        }
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
