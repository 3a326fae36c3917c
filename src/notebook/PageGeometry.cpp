#include "notebook/PageGeometry.h"

#include <algorithm>
#include <cmath>

namespace {
// Sub-point layout changes must not scroll the page.
constexpr double tolerance = 0.5;
// How close to the end the bottom of the view must be for the page to keep following.
constexpr double followDistance = 24;
} // namespace

PageGeometry::Step PageGeometry::follow(const PageGeometry& before, const PageGeometry& after,
                                        bool following) {
    const bool endHidden = after.content > after.visibleBottom + tolerance;
    if (after.content > before.content + tolerance)
        return {following && endHidden ? Scroll::ToEndAnimated : Scroll::None, following};
    if (std::abs(after.window - before.window) > tolerance)
        return {following && endHidden ? Scroll::ToEndAtOnce : Scroll::None, following};
    return {Scroll::None, after.visibleBottom + followDistance >= after.content};
}

double PageGeometry::endOffset(double content, double viewport) {
    return std::max(0.0, content - viewport);
}
