// The notebook page's follow rule: while the bottom of the view stays within 24 points of the end, new
// entries and resizes keep the end in view; scrolling further up stops following until the user returns.
#pragma once

struct PageGeometry {
    double content = 0;       // height of the scrolled content
    double visibleBottom = 0; // bottom edge of the visible rectangle, in content coordinates
    double window = 0;        // height of the scroll view's container
    bool operator==(const PageGeometry&) const = default;

    enum class Scroll { None, ToEndAnimated, ToEndAtOnce };
    struct Step {
        Scroll scroll = Scroll::None;
        bool following = true;
        bool operator==(const Step&) const = default;
    };

    // What a change of the geometry from `before` to `after` does. Growth of the content and resizing
    // never change `following`; anything else (the user scrolled, the content shrank) recomputes it.
    static Step follow(const PageGeometry& before, const PageGeometry& after, bool following);
    // The scroll offset at which a view this high shows the end of the content.
    static double endOffset(double content, double viewport);
};
