/*
 * Picks the recogniser for a locale: an installed factory decides alone, and without one only
 * "en-US" gets pocketsphinx.
 */
#include "platform/SpeechRecognizer.h"

#include "platform/PocketSphinx.h"

#include <mutex>

namespace Speech {

namespace {
std::mutex factoryMutex;
RecognizerFactory& installedFactory() {
    static RecognizerFactory factory;
    return factory;
}
} // namespace

std::unique_ptr<Recognizer> makeRecognizer(const QString& locale) {
    RecognizerFactory factory;
    {
        // The factory is copied under the lock but called after its release, so a factory may
        // itself install another without deadlocking.
        std::lock_guard lock(factoryMutex);
        factory = installedFactory();
    }
    if (factory) return factory(locale);
    // The packaged model is US English.
    if (locale != QStringLiteral("en-US")) return nullptr;
    return PocketSphinx::recognizer();
}

void setRecognizerFactoryForTesting(RecognizerFactory factory) {
    std::lock_guard lock(factoryMutex);
    installedFactory() = std::move(factory);
}

} // namespace Speech
