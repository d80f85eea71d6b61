#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vk
{
// 8-bit RGB pictures as PNG files, through libpng: no GUI library, so the quality tool stays a
// plain command-line program.
class PngFile
{
public:
    PngFile() = delete;

    struct Image
    {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> rgb; // row by row from the top, 3 bytes a pixel
    };

    static bool write (const std::string& path, const Image& image, std::string& error);
    static bool read (const std::string& path, Image& image, std::string& error);
};
} // namespace vk
