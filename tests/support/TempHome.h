// A temporary HOME (with XDG folders and a data root inside it) for one test or one test binary.
#pragma once

#include <QString>
#include <QTemporaryDir>

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return dir_.path(); }
    QString file(const QString& relative) const { return dir_.path() + '/' + relative; }
    // Writes a file (creating its folders); returns its path.
    QString write(const QString& relative, const QByteArray& contents, bool executable = false) const;

    // Points HOME, XDG_* and KIV_HOME at a process-wide temporary folder, before any test runs.
    static void installProcessHome();
    static QString processHome();
    // The process-wide data root (KIV_HOME) inside the process home.
    static QString processDataRoot();

private:
    QTemporaryDir dir_;
};

// Reads a whole file as bytes; empty when missing.
QByteArray readFile(const QString& path);
// The file's permission bits (mode & 07777); -1 when it cannot be read.
int fileMode(const QString& path);
