#include "platform/SpeechRecognizer.h"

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
        std::lock_guard lock(factoryMutex);
        factory = installedFactory();
    }
    if (factory) return factory(locale);
    return nullptr;
}

void setRecognizerFactoryForTesting(RecognizerFactory factory) {
    std::lock_guard lock(factoryMutex);
    installedFactory() = std::move(factory);
}

} // namespace Speech
