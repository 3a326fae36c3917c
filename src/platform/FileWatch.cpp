#include "platform/FileWatch.h"

#include "platform/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <set>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

const Log watchLog("file-watch");

// Appends, rewrites, replacements, removals and new entries, of a watched file or inside a watched folder.
constexpr std::uint32_t mask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                               IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

// File systems whose changes made elsewhere inotify never hears of: network and user-space ones.
bool remote(const QByteArray& path) {
    struct statfs info {};
    if (::statfs(path.constData(), &info) != 0) return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969:     // NFS
    case 0x517B:     // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x65735546: // FUSE
    case 0x01021997: // 9P
    case 0x5346414F: // AFS
    case 0x00C36400: // Ceph
    case 0x73757245: // Coda
    case 0x564C:     // NCP
        return true;
    default:
        return false;
    }
}

// The path itself when it exists, else the nearest folder above it that does.
QString existing(const QString& path) {
    QString at = QDir::cleanPath(path);
    struct stat info {};
    while (::stat(QFile::encodeName(at).constData(), &info) != 0) {
        const QString up = QFileInfo(at).path();
        if (up == at) return {};
        at = up;
    }
    return at;
}

} // namespace

FileWatch::FileWatch(QObject* parent, Adder adder) : QObject(parent), adder_(std::move(adder)) {
    if (!adder_)
        adder_ = [](int inotify, const QByteArray& path, std::uint32_t events) {
            return ::inotify_add_watch(inotify, path.constData(), events);
        };
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0) {
        watchLog.error("inotify is not available (%{public}s): changes are found by polling",
                       std::strerror(errno));
        return;
    }
    notifier_ = new QSocketNotifier(inotify_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &FileWatch::readEvents);
}

FileWatch::~FileWatch() {
    if (inotify_ >= 0) ::close(inotify_);
}

bool FileWatch::add(const QString& path, std::map<int, QString>& kept) {
    const QByteArray name = QFile::encodeName(path);
    const int descriptor = adder_(inotify_, name, mask);
    if (descriptor < 0) {
        if (!warned_)
            watchLog.error("cannot watch %{public}s (%{public}s): its changes are found by polling",
                           qUtf8Printable(path), std::strerror(errno));
        return false;
    }
    kept[descriptor] = path;
    return !remote(name);
}

bool FileWatch::watch(const QStringList& paths) {
    std::map<int, QString> kept;
    bool all = inotify_ >= 0;
    if (all) {
        std::set<QString> targets;
        for (const QString& path : paths) {
            const QString target = existing(path);
            if (target.isEmpty())
                all = false;
            else
                targets.insert(target);
        }
        // Added again each time: a path whose file was replaced gets a watch on the new file.
        for (const QString& target : targets)
            all = add(target, kept) && all;
    }
    for (const auto& [descriptor, path] : watches_) {
        if (!kept.count(descriptor)) ::inotify_rm_watch(inotify_, descriptor);
    }
    watches_ = std::move(kept);
    // A path that cannot be watched is logged once, not at every try.
    warned_ = !all;
    covered_ = all;
    return all;
}

void FileWatch::readEvents() {
    // Drained whole: the reader looks at everything it follows anyway, so the events only wake it.
    alignas(struct inotify_event) char buffer[4096];
    while (true) {
        const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    emit changed();
}
