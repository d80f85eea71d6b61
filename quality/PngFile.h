#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vk
{
// 8-bit RGB pictures as PNG files, through libpng: no GUI library, so the quality tool stays a
// plain command-line program.
namespace PngFile
{
struct Image
{
    int width = 0;
    int height = 0;
    // Row by row from the top: 3 bytes a pixel (RGB), or with a palette one index a pixel.
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette; // up to 256 RGB triples; empty for RGB pixels
};

// A palette picture is written as such: a third of the size for a colour-ramp picture.
bool write (const std::string& path, const Image& image, std::string& error);

// Always comes back as RGB pixels.
bool read (const std::string& path, Image& image, std::string& error);
} // namespace PngFile
} // namespace vk
