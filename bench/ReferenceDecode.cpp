// The yardstick for our decoder: the plainest libjpeg decode of a stream with the game's settings.
#include "ReferenceDecode.h"

#include <cstdio>
#include <jpeglib.h>

ReferenceBitmap ReferenceDecode(const unsigned char* data, std::size_t size, ReferenceLayout layout)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    info.dct_method = JDCT_FLOAT;
    info.do_fancy_upsampling = TRUE;
    info.out_color_space = layout == ReferenceLayout::Bgra ? JCS_EXT_BGRA : JCS_RGB;
    jpeg_start_decompress(&info);

    ReferenceBitmap bitmap;
    bitmap.width = info.output_width;
    bitmap.height = info.output_height;
    const std::size_t stride = std::size_t(info.output_width) * info.output_components;
    // Left uninitialised, as our decoder's buffer is: libjpeg writes every byte.
    bitmap.rgb = std::make_unique_for_overwrite<unsigned char[]>(stride * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = bitmap.rgb.get() + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return bitmap;
}
