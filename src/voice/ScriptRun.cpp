/*
 * Launches a command line in zsh without waiting for it to finish. A background queue collects the
 * output to its end and waits for the exit, then the main queue runs the callback. A failed launch
 * returns its error text and never calls back.
 */
#include "voice/ScriptRun.h"

#include "platform/ChildOutput.h"
#include "platform/Dispatch.h"
#include "platform/Spawn.h"

#include <QFileInfo>

namespace {
// The scripts report when they are done and are never timed out; this only keeps the reader's clock finite.
constexpr double noLimit = 1e7;
} // namespace

namespace ScriptRun {

std::optional<QString> start(const QString& commandLine, std::function<void(QByteArray)> answer) {
    auto child = DisclaimedProcess::make();
    child->executable = QStringLiteral("/bin/zsh");
    child->arguments = {"-lc", commandLine};
    child->standardError = StdStream::null();
    std::shared_ptr<Pipe> out;
    try {
        out = std::make_shared<Pipe>();
        child->standardOutput = StdStream::of(out);
        child->run();
    } catch (const std::system_error& error) {
        return QString::fromStdString(error.code().message());
    }
    // The captured pointers keep the child and its pipe alive after start returns. The exit status
    // is not consulted, so a script that fails after printing still delivers its bytes.
    Dispatch::global(Dispatch::QoS::Default).async([child, out, answer = std::move(answer)] {
        const ChildOutput output = ChildOutput::collect(*child, out.get(), nullptr, noLimit, 0.1);
        child->waitUntilExit();
        Dispatch::main().async([answer, bytes = output.out] { answer(bytes); });
    });
    return std::nullopt;
}

bool isExecutable(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace ScriptRun
