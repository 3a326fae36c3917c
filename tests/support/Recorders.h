// An opener and a clipboard that record what they are given instead of reaching the desktop.
#pragma once

#include "platform/Clipboard.h"
#include "platform/Opener.h"

#include <QList>
#include <QStringList>
#include <QUrl>

class RecordingOpener final : public Opener {
public:
    bool open(const QUrl& url) override {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};

class RecordingClipboard final : public Clipboard {
public:
    void setText(const QString& text) override { texts << text; }
    QStringList texts;
};
