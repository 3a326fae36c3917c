// The desktop's privacy settings, where push to talk's permissions would be turned back on. Most Linux
// desktops have no such page: a link to it opens the desktop's settings program when one is installed,
// and is logged otherwise.
#pragma once

#include <QString>
#include <QUrl>

namespace SystemSettings {

inline constexpr char scheme[] = "x-desktop-settings";

// The link to the privacy page for "Microphone" or "SpeechRecognition".
QUrl privacyLink(const QString& pane);
bool isSettingsLink(const QUrl& url);
// Starts the desktop's settings program (its microphone page where it has one); false when none is
// installed or it could not be started (logged).
bool open(const QUrl& url);

} // namespace SystemSettings
