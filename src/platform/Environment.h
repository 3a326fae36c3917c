// The process environment behind one lock. glibc's setenv is not safe against other threads reading the
// environment, so PATH, KIV_HOME and KIV_HOST are rewritten here and every spawn takes a snapshot.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace Environment {

std::optional<QString> get(const QString& name);
QString value(const QString& name, const QString& fallback = {});
void set(const QString& name, const QString& value);
void unset(const QString& name);
// "NAME=value" entries, for a child's environment.
QStringList snapshot();

// Tests start from a clean copy of the real environment with their own values laid over it.
void resetFromProcess();

} // namespace Environment
