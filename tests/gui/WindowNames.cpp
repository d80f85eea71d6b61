// Kept apart from the framework's headers: Xlib's macros (None, Bool, Status) clash with them.
#include "GuiTestSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace GuiTest
{
std::vector<std::string> topLevelWindowNames()
{
    std::vector<std::string> names;
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return names;

    // No window manager runs: the top-level windows are the root's children.
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count; ++i)
        {
            // The framework writes the title as UTF-8 text, which XFetchName doesn't return.
            XTextProperty name {};
            if (XGetWMName (display, children[i], &name) != 0 && name.value != nullptr)
            {
                names.emplace_back (reinterpret_cast<const char*> (name.value), name.nitems);
                XFree (name.value);
            }
        }
        if (children != nullptr)
            XFree (children);
    }
    XCloseDisplay (display);
    return names;
}
} // namespace GuiTest
