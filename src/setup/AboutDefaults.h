// Default lines for the two sections of the wiki page the user is meant to fill in: where the user
// works (from the first work address in the identity section) and three standing rules for the agent.
#pragma once

#include <QString>
#include <optional>

namespace AboutDefaults {

// The page with its empty role and constraint sections filled; none when nothing changed. A section
// with anything in its body is never touched.
std::optional<QString> fill(const QString& page);
// "Name (domain)" from the first address in the identity section at a domain that is not a personal
// mail provider's; none without one.
std::optional<QString> company(const QString& page);

} // namespace AboutDefaults
