#include "platform/Opener.h"

#include "platform/Log.h"

#include <atomic>

namespace {

// Until the desktop opener is wired in, opening reports failure honestly.
class UnavailableOpener final : public Opener {
public:
    bool open(const QUrl& url) override {
        Log("workspace").error("cannot open %s: no opener", qPrintable(url.toString()));
        return false;
    }
};

std::atomic<Opener*> replacement{nullptr};

} // namespace

Opener& Opener::shared() {
    static UnavailableOpener real;
    Opener* r = replacement.load();
    return r ? *r : real;
}

void Opener::setShared(Opener* opener) { replacement = opener; }
