#include "quality/PngFile.h"

#include <png.h>

namespace vk
{
bool PngFile::write (const std::string& path, const Image& image, std::string& error)
{
    if (image.width <= 0 || image.height <= 0 || image.rgb.size() != (size_t) image.width * (size_t) image.height * 3)
    {
        error = "a picture of " + std::to_string (image.width) + " x " + std::to_string (image.height)
              + " pixels needs that many RGB triples";
        return false;
    }
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    png.width = (png_uint_32) image.width;
    png.height = (png_uint_32) image.height;
    png.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file (&png, path.c_str(), 0, image.rgb.data(), 0, nullptr) == 0)
    {
        error = "cannot write '" + path + "': " + png.message;
        return false;
    }
    return true;
}

bool PngFile::read (const std::string& path, Image& image, std::string& error)
{
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file (&png, path.c_str()) == 0)
    {
        error = "cannot read '" + path + "': " + png.message;
        return false;
    }
    png.format = PNG_FORMAT_RGB;
    image.width = (int) png.width;
    image.height = (int) png.height;
    image.rgb.assign (PNG_IMAGE_SIZE (png), 0);
    if (png_image_finish_read (&png, nullptr, image.rgb.data(), 0, nullptr) == 0)
    {
        error = "cannot read '" + path + "': " + png.message;
        png_image_free (&png);
        return false;
    }
    return true;
}
} // namespace vk
