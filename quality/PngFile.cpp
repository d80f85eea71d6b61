#include "quality/PngFile.h"

#include <png.h>

namespace vk
{
bool PngFile::write (const std::string& path, const Image& image, std::string& error)
{
    const bool indexed = ! image.palette.empty();
    const size_t bytesPerPixel = indexed ? 1 : 3;
    if (image.width <= 0 || image.height <= 0
        || image.pixels.size() != (size_t) image.width * (size_t) image.height * bytesPerPixel
        || image.palette.size() % 3 != 0 || image.palette.size() > 256 * 3)
    {
        error = "a picture of " + std::to_string (image.width) + " x " + std::to_string (image.height)
              + " pixels needs as many pixels and a palette of at most 256 colours";
        return false;
    }
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    png.width = (png_uint_32) image.width;
    png.height = (png_uint_32) image.height;
    png.format = indexed ? PNG_FORMAT_RGB_COLORMAP : PNG_FORMAT_RGB;
    png.colormap_entries = indexed ? (png_uint_32) (image.palette.size() / 3) : 0;
    if (png_image_write_to_file (&png, path.c_str(), 0, image.pixels.data(), 0,
                                 indexed ? image.palette.data() : nullptr)
        == 0)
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
    image.palette.clear();
    image.pixels.assign (PNG_IMAGE_SIZE (png), 0);
    if (png_image_finish_read (&png, nullptr, image.pixels.data(), 0, nullptr) == 0)
    {
        error = "cannot read '" + path + "': " + png.message;
        png_image_free (&png);
        return false;
    }
    return true;
}
} // namespace vk
