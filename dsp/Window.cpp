#include "dsp/Window.h"

#include <cmath>

namespace vk
{
void Window::makeWindowHann (std::vector<float>* window)
{
    const size_t length = window->size();
    if (length == 0)
        return;

    if (length == 1)
    {
        (*window)[0] = 1.0f;
        return;
    }

    constexpr double twoPi = 6.283185307179586;
    const double denominator = (double) (length - 1);

    for (size_t j = 0; j < length; ++j)
        (*window)[j] = (float) (0.5 * (1.0 - std::cos (twoPi * (double) j / denominator)));
}
} // namespace vk
