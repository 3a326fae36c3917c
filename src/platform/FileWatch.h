// Wakes a reader as soon as the files and folders it follows change, through inotify, and tells it
// whether every one of them is covered, so that its poll can stand in wherever inotify cannot.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>

class QSocketNotifier;

class FileWatch : public QObject {
    Q_OBJECT
public:
    // Adds one inotify watch: inotify_add_watch's answer (a watch descriptor, or -1 with errno set).
    // Tests pass one that refuses some paths, as a full watch table or a file system without inotify would.
    using Adder = std::function<int(int inotify, const QByteArray& path, std::uint32_t mask)>;

    explicit FileWatch(QObject* parent = nullptr, Adder adder = {});
    ~FileWatch() override;

    // Watches these paths from now on, and no others. A path that does not exist yet is watched through
    // the nearest folder above it that does, which sees it appear. True when every path is covered: the
    // watches were all added, on local file systems whose changes inotify reports.
    bool watch(const QStringList& paths);
    bool covered() const { return covered_; }

signals:
    // Something watched changed (or the kernel's event queue overflowed); once per batch of events.
    void changed();

private:
    void readEvents();
    bool add(const QString& path, std::map<int, QString>& kept);

    Adder adder_;
    int inotify_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    std::map<int, QString> watches_; // watch descriptor to the path it was added for
    bool covered_ = false;
    bool warned_ = false;
};
