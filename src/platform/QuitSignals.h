// Ends the event loop cleanly on SIGTERM, SIGINT and SIGHUP (a logout, a kill, Ctrl+C), so the app's
// destructors run and stop the streams and children it started.
#pragma once

namespace QuitSignals {
// Call once, from the main thread, after the application object exists.
void install();
} // namespace QuitSignals
