/*
 * Renders printf-style messages, hiding arguments not marked public, and passes the text to
 * syslog, standard error and an optional sink. debug, info and error collect their arguments
 * through one macro and go through write to render, then deliver. plain starts at deliver, so
 * percent signs in its text have no meaning. Rendering happens once per message, so all outputs
 * get the same text with the same arguments hidden.
 */
#include "platform/Log.h"

#include <QByteArray>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <syslog.h>

namespace {

std::mutex sinkMutex;
Log::Sink sink;

// Read once, at the first message written through a format; later changes to the variable have no
// effect.
bool showPrivate() {
    static const bool show = qgetenv("KIV_LOG_PRIVATE") == "1";
    return show;
}

void openSyslog() {
    static std::once_flag once;
    // openlog keeps the pointer it is given, so the name must live as long as the process, as a
    // literal does.
    std::call_once(once, [] { openlog("org.pavix.kiv", LOG_PID, LOG_USER); });
}

int syslogPriority(Log::Level level) {
    switch (level) {
    case Log::Level::Debug:
        return LOG_DEBUG;
    case Log::Level::Info:
        return LOG_INFO;
    case Log::Level::Error:
        return LOG_ERR;
    }
    return LOG_INFO;
}

void deliver(const char* category, Log::Level level, const QString& message) {
    openSyslog();
    const QByteArray text = message.toUtf8();
    // The text goes in as an argument, not as the format, so a '%' in it is not interpreted.
    syslog(syslogPriority(level), "[%s] %s", category, text.constData());
    if (level != Log::Level::Debug || qEnvironmentVariableIsSet("KIV_LOG_DEBUG"))
        fprintf(stderr, "kiv[%s] %s\n", category, text.constData());
    // The lock is held while the sink runs, so setSink waits for a running call to end. A sink
    // must not log or call setSink itself, because this mutex is not recursive.
    std::lock_guard lock(sinkMutex);
    if (sink) sink(QString::fromUtf8(category), level, message);
}

} // namespace

Log::Log(const char* category) : category_(category) {}

#define KIV_LOG_BODY(level)                                                                                  \
    va_list args;                                                                                            \
    va_start(args, format);                                                                                  \
    write(level, format, args);                                                                              \
    va_end(args)

void Log::debug(const char* format, ...) const {
    KIV_LOG_BODY(Level::Debug);
}
void Log::info(const char* format, ...) const {
    KIV_LOG_BODY(Level::Info);
}
void Log::error(const char* format, ...) const {
    KIV_LOG_BODY(Level::Error);
}

void Log::plain(const QString& text) {
    deliver("default", Level::Info, text);
}

void Log::setSink(Sink newSink) {
    std::lock_guard lock(sinkMutex);
    sink = std::move(newSink);
}

void Log::write(Level level, const char* format, va_list args) const {
    deliver(category_, level, render(format, args, showPrivate()));
}

QString Log::render(const char* format, va_list args, bool showPrivateArgs) {
    // Walks the format one conversion at a time so each argument is formatted (or hidden) on its own.
    QByteArray out;
    const char* p = format;
    while (*p) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            p += 2;
            continue;
        }
        // For the argument 42, "%{public}5d" sets isPublic and leaves the spec "%5d", giving 42
        // padded to five characters; "%5d" without the marker gives "<private>".
        ++p;
        bool isPublic = false;
        if (*p == '{') {
            const char* close = strchr(p, '}');
            // A marker that is never closed ends the rendering, and the text built so far is
            // returned.
            if (!close) break;
            isPublic = QByteArray(p + 1, int(close - p - 1)) == "public";
            p = close + 1;
        }
        QByteArray spec = "%";
        while (*p && strchr("-+ #0123456789.", *p))
            spec += *p++;
        QByteArray length;
        while (*p && strchr("hlzjt", *p))
            length += *p++;
        const char conversion = *p ? *p++ : 's';
        spec += length;
        spec += conversion;
        char buffer[512];
        QByteArray piece;
        switch (conversion) {
        case 's': {
            const char* s = va_arg(args, const char*);
            piece = s ? QByteArray(s) : QByteArray("(null)");
            break;
        }
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o':
        case 'c':
            // The type read must match what the caller passed, or the arguments after it are
            // misread. char and short arrive promoted to int, so "h" and "hh" belong to the last
            // branch.
            if (length == "l" || length == "z" || length == "j" || length == "t")
                snprintf(buffer, sizeof buffer, spec.constData(), va_arg(args, long));
            else if (length == "ll")
                snprintf(buffer, sizeof buffer, spec.constData(), va_arg(args, long long));
            else
                snprintf(buffer, sizeof buffer, spec.constData(), va_arg(args, int));
            piece = buffer;
            break;
        case 'f':
        case 'g':
        case 'e':
        case 'F':
        case 'G':
        case 'E':
            snprintf(buffer, sizeof buffer, spec.constData(), va_arg(args, double));
            piece = buffer;
            break;
        case 'p':
            snprintf(buffer, sizeof buffer, "%p", va_arg(args, void*));
            piece = buffer;
            break;
        // An unknown conversion takes no argument; its own spec stands in as the text.
        default:
            piece = spec;
        }
        // Hiding comes after the argument has been read, so that the next conversion gets its own
        // argument and not this one.
        out += (isPublic || showPrivateArgs) ? piece : QByteArray("<private>");
    }
    return QString::fromUtf8(out);
}
