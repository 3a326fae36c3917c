// The system log: one Log per category, printf-style messages to syslog and standard error.
// Arguments written "%{public}s" are shown; plain ones read "<private>" unless KIV_LOG_PRIVATE=1.
#pragma once

#include <QString>
#include <functional>

class Log {
public:
    enum class Level { Debug, Info, Error };

    explicit Log(const char* category);

    void debug(const char* format, ...) const;
    void info(const char* format, ...) const;
    void error(const char* format, ...) const;
    const char* category() const { return category_; }

    // The plain system log call: the text is written verbatim, never used as a format.
    static void plain(const QString& text);

    // Tests watch what is logged; the sink sees the rendered message (privacy applied).
    using Sink = std::function<void(const QString& category, Level level, const QString& message)>;
    static void setSink(Sink sink);

    // Renders a format with privacy markers; exposed for tests.
    static QString render(const char* format, va_list args, bool showPrivate);

private:
    void write(Level level, const char* format, va_list args) const;

    const char* category_;
};
