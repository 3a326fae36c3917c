// The system's speech recogniser: pocketsphinx with the packaged US English model, one decoder loaded
// on first use and kept, decoding on its own thread as the audio arrives.
#pragma once

#include "platform/SpeechRecognizer.h"

#include <QStringList>
#include <memory>

namespace PocketSphinx {

// The packaged model's folder: acoustic model "en-us", language model "en-us.lm.bin", dictionary
// "cmudict-en-us.dict".
QString modelFolder();
// The decoder's settings as pocketsphinx arguments (model files, search beams, no log output).
QStringList arguments(const QString& model = modelFolder());
std::unique_ptr<Speech::Recognizer> recognizer(const QString& model = modelFolder());

} // namespace PocketSphinx
