/*
 * Extends PATH with the folders the login shell reports and those where tools are usually
 * installed, then looks programs up along it. The first ready() asks the shell and merges under a
 * once-flag; find() and refresh() pass through it first, so they work on the merged PATH. New
 * folders go behind the existing ones and the result is stored in Environment, where find() reads
 * it. lock_ covers reading and rewriting PATH, askLock_ only the time of the last shell request,
 * so neither is held while a shell runs.
 */
#include "core/ShellPath.h"

#include "core/KivHome.h"
#include "platform/ChildOutput.h"
#include "platform/Environment.h"
#include "platform/Log.h"
#include "platform/Spawn.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace ShellPath {

namespace {

const Log pathLog("shell-path");

bool isExecutableFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

bool exists(const QString& path) {
    return QFileInfo::exists(path);
}

QStringList split(const QString& path) {
    return path.split(':', Qt::SkipEmptyParts);
}

// Compares two runs of digits by value, whatever their length or leading zeros.
int compareNumbers(QStringView a, QStringView b) {
    // The last digit is kept, so "000" becomes "0" and not an empty run.
    while (a.size() > 1 && a.front() == '0')
        a = a.mid(1);
    while (b.size() > 1 && b.front() == '0')
        b = b.mid(1);
    // Without leading zeros the longer run is the larger number ("10" over "9"), and runs of equal
    // length compare correctly character by character. Nothing is converted to an integer, so long
    // runs cannot overflow.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

qsizetype digitRunEnd(const QString& text, qsizetype from) {
    while (from < text.size() && text[from].isDigit())
        ++from;
    return from;
}

// A missing root lists no names and so gives no folders. Plain files in the root also get the tail
// appended; the existence check in appendNew() drops such paths later.
QStringList versionBins(const QString& root, const QString& tail) {
    const QStringList names = QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    QStringList bins;
    for (const QString& name : newestFirst(names))
        bins << root + '/' + name + tail;
    return bins;
}

} // namespace

QString probeCommand(const QString& shell) {
    // arg() fills both %1 and leaves %s for printf: printf '__QZ__%s__QZ__' "$PATH". Whatever the
    // shell's start-up files print before it stays outside the markers.
    const QString format = QStringLiteral("printf '%1%s%1' ").arg(QLatin1String(marker));
    // fish has no $PATH string of its own: its PATH is a list.
    if (shell.endsWith("/fish")) return format + "(string join : $PATH)";
    return format + "\"$PATH\"";
}

QStringList parseMarked(const QString& output) {
    const QString mark = QLatin1String(marker);
    const qsizetype start = output.indexOf(mark);
    if (start < 0) return {};
    const qsizetype from = start + mark.size();
    const qsizetype end = output.indexOf(mark, from);
    if (end < 0) return {};
    QStringList folders;
    // Relative entries are dropped, since their meaning would change with the working directory:
    // "hi__QZ__/a:bin:/b__QZ__" gives /a and /b.
    for (const QString& part : split(output.mid(from, end - from)))
        if (part.startsWith('/')) folders << part;
    return folders;
}

// Walks both strings together, taking a run of digits as one step when both have a digit at that
// point and a single character otherwise. "v9.0.0" against "v20.11.1" passes the "v", then
// compares 9 with 20 and returns a negative number. Names that differ only in leading zeros
// compare as equal.
int compareNatural(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            const qsizetype iEnd = digitRunEnd(a, i), jEnd = digitRunEnd(b, j);
            if (const int c =
                    compareNumbers(QStringView(a).mid(i, iEnd - i), QStringView(b).mid(j, jEnd - j)))
                return c;
            i = iEnd;
            j = jEnd;
        } else {
            if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
            ++i;
            ++j;
        }
    }
    // One string is used up here, so the one with text left is the greater: "20.1" comes after
    // "20".
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

QStringList newestFirst(QStringList names) {
    // "> 0" puts the greater name first, and equal names keep the order they came in.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return compareNatural(a, b) > 0; });
    return names;
}

QStringList knownDirs(const QString& home) {
    // Where Linux installs put command-line tools, in the order a user would expect them searched.
    // Counterparts of the macOS-only folders: Homebrew's /opt/homebrew/bin becomes Linuxbrew's
    // /home/linuxbrew/.linuxbrew/bin, and pnpm's ~/Library/pnpm its XDG home ~/.local/share/pnpm.
    QStringList dirs{
        home + "/.local/bin",
        home + "/.claude/local",
        QStringLiteral("/home/linuxbrew/.linuxbrew/bin"),
        QStringLiteral("/usr/local/bin"),
        home + "/.npm-global/bin",
        home + "/.bun/bin",
        home + "/.volta/bin",
        home + "/.yarn/bin",
        home + "/.local/share/pnpm",
        home + "/.asdf/shims",
        home + "/.local/share/mise/shims",
    };
    dirs << versionBins(home + "/.nvm/versions/node", "/bin");
    dirs << versionBins(home + "/.local/share/fnm/node-versions", "/installation/bin");
    return dirs;
}

QStringList appendNew(const QStringList& current, const QStringList& candidates,
                      const std::function<bool(const QString&)>& exists) {
    QStringList list = current;
    // The check runs against the growing list, so a folder named twice among the candidates is
    // added once. Duplicates already in `current` stay as they are.
    for (const QString& candidate : candidates)
        if (!list.contains(candidate) && exists(candidate)) list << candidate;
    return list;
}

QString loginShell() {
    // getpwuid_r puts the strings of `entry` into this buffer, so the shell's name is copied into
    // a QString before the buffer goes. A user without an entry gives result 0 with `found` null,
    // which is why both are checked.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_shell &&
        *found->pw_shell)
        return QString::fromLocal8Bit(found->pw_shell);
    return QStringLiteral("/bin/zsh");
}

QStringList loginShellPath(const QString& shell, double limit) {
    std::shared_ptr<Pipe> out;
    auto child = DisclaimedProcess::make();
    try {
        out = std::make_shared<Pipe>();
        child->executable = shell;
        // Both -i and -l are given because users set PATH in the interactive start-up files as
        // well as in the login ones.
        child->arguments = {QStringLiteral("-ilc"), probeCommand(shell)};
        child->standardInput = StdStream::null();
        child->standardOutput = StdStream::of(out);
        child->standardError = StdStream::null();
        // No terminal for the interactive shell to take over, and a group to stop at the limit.
        child->ownSession = true;
        child->run();
    } catch (const std::system_error&) {
        // A failed pipe or start gives an empty list, so the merge still goes on with the known
        // folders.
        return {};
    }
    const ChildOutput output = ChildOutput::collect(*child, out.get(), nullptr, limit, shellKillGrace);
    if (output.timedOut) {
        pathLog.error("%s -ilc took over 6 s; using the known folders only", qPrintable(shell));
        return {};
    }
    return parseMarked(QString::fromUtf8(output.out));
}

// The clock is kept by reference and must outlive the merger.
Merger::Merger(Probe probe, const Clock& clock, std::function<QString()> home)
    : probe_(std::move(probe)), clock_(clock), home_(std::move(home)) {}

// Callers that arrive during the first merge block until it ends. The probe and the home function
// run inside it, so neither may call ready() on the same merger: that would deadlock. If one
// throws, the flag stays unset and the next call tries again.
void Merger::ready() {
    std::call_once(once_, [this] { augment(); });
}

void Merger::augment() {
    const QStringList login = probe_();
    const QStringList list = add(login);
    // Set after add(), so the first merge is not logged there as a gain; augment() logs its own
    // summary.
    isReady_ = true;
    const auto claude = std::find_if(list.begin(), list.end(),
                                     [](const QString& dir) { return isExecutableFile(dir + "/claude"); });
    pathLog.info("PATH has %ld folders (%ld from the login shell); claude in %s", long(list.size()),
                 long(login.size()), claude == list.end() ? "none" : qPrintable(*claude));
}

QStringList Merger::add(const QStringList& extra) {
    std::lock_guard lock(lock_);
    const std::optional<QString> path = Environment::get("PATH");
    const QStringList current = split(path.value_or(QLatin1String(fallback)));
    // Existing entries come first, then the shell's, then the known folders, so a program already
    // found on PATH is not displaced by one in an added folder.
    const QStringList list = appendNew(current, extra + knownDirs(home_()), exists);
    const qsizetype gained = list.size() - current.size();
    // With nothing gained the write is skipped, except when PATH was unset: then the fallback list
    // itself still has to be stored.
    if (gained == 0 && path) return list;
    Environment::set("PATH", list.join(':'));
    if (isReady_) pathLog.info("PATH gained %ld folders", long(gained));
    return list;
}

std::optional<QString> Merger::find(const QString& name) {
    ready();
    for (const QString& dir : split(Environment::value("PATH"))) {
        const QString candidate = dir + '/' + name;
        if (isExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

void Merger::refresh(bool askShell) {
    ready();
    QStringList login;
    if (askShell) {
        std::unique_lock lock(askLock_);
        const QDateTime now = clock_.now();
        // The spacing starts at the first request, which therefore does not ask: the merge at launch
        // asked the shell not long before.
        if (!lastShellAsk_) lastShellAsk_ = now;
        // With a first request at 0 s, one at 15 s does not ask, one at 21 s does, and the next
        // can ask only after 41 s. The time is stored before the lock is released, so a second
        // caller does not start another shell while the first is waiting.
        if (lastShellAsk_->msecsTo(now) > qint64(refreshSpacing * 1000)) {
            lastShellAsk_ = now;
            lock.unlock();
            login = probe_();
        }
    }
    // Runs even when the shell was not asked: `login` is then empty, but known folders created
    // since the last merge, such as a new node version's, are still picked up.
    add(login);
}

Merger& shared() {
    // Built on first use; constructing it asks no shell, the first ready() does.
    static Merger merger([] { return loginShellPath(loginShell()); }, Clock::system(),
                         [] { return KivHome::home(); });
    return merger;
}

void ready() {
    shared().ready();
}
bool isReady() {
    return shared().isReady();
}
std::optional<QString> find(const QString& name) {
    return shared().find(name);
}
void refresh(bool askShell) {
    shared().refresh(askShell);
}

} // namespace ShellPath
