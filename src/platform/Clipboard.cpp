#include "platform/Clipboard.h"

#include "platform/Log.h"

#include <QClipboard>
#include <QGuiApplication>
#include <atomic>

namespace {

class SystemClipboard final : public Clipboard {
public:
    void setText(const QString& text) override {
        // Without a GUI application (a tool run from the command line) there is no clipboard to write.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            Log("clipboard").error("no clipboard without a GUI application");
            return;
        }
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(text);
    }
};

std::atomic<Clipboard*> replacement{nullptr};

} // namespace

Clipboard& Clipboard::shared() {
    static SystemClipboard real;
    Clipboard* r = replacement.load();
    return r ? *r : real;
}

void Clipboard::setShared(Clipboard* clipboard) {
    replacement = clipboard;
}
