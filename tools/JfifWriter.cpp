// libjpeg reports fatal errors through a callback that must not return, so each call runs behind setjmp.
#include "JfifWriter.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

namespace JfifWriter {
namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void errorExit(j_common_ptr info)
{
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, err->message);
    std::longjmp(err->jump, 1);
}

void silent(j_common_ptr, int) { }

// No C++ object with a destructor lives across the setjmp below.
bool encodeRaw(const unsigned char* ycc, int width, int height, Density density, int quality, unsigned char** out,
    unsigned long* outSize, char* message)
{
    jpeg_compress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.emit_message = silent;
    if (setjmp(err.jump)) {
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", err.message);
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, outSize);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_YCbCr;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, JCS_YCbCr);
    // Stated explicitly although they are libjpeg's defaults: the game's streams depend on each of them.
    cinfo.comp_info[0].h_samp_factor = 2;
    cinfo.comp_info[0].v_samp_factor = 2;
    for (int c = 1; c < 3; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.optimize_coding = FALSE;
    cinfo.restart_interval = 0;
    cinfo.restart_in_rows = 0;
    cinfo.write_JFIF_header = TRUE;
    cinfo.JFIF_major_version = 1;
    cinfo.JFIF_minor_version = 1;
    cinfo.write_Adobe_marker = FALSE;
    if (density == Density::Dpi96) {
        cinfo.density_unit = 1;
        cinfo.X_density = 96;
        cinfo.Y_density = 96;
    } else {
        cinfo.density_unit = 0;
        cinfo.X_density = 1;
        cinfo.Y_density = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    const auto stride = static_cast<std::size_t>(width) * 3;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(ycc + stride * cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

bool decodeRaw(const unsigned char* data, unsigned long size, unsigned char* pixels, int width, int height,
    int* gotWidth, int* gotHeight, char* message)
{
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.emit_message = silent;
    if (setjmp(err.jump)) {
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", err.message);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    *gotWidth = static_cast<int>(cinfo.image_width);
    *gotHeight = static_cast<int>(cinfo.image_height);
    if (pixels == nullptr || *gotWidth != width || *gotHeight != height) {
        jpeg_destroy_decompress(&cinfo);
        return true;
    }
    cinfo.out_color_space = JCS_RGB;
    cinfo.dct_method = JDCT_FLOAT;
    cinfo.do_fancy_upsampling = TRUE;
    cinfo.quantize_colors = FALSE;
    jpeg_start_decompress(&cinfo);
    const auto stride = static_cast<std::size_t>(width) * 3;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace

QByteArray encodeGrey(const QImage& source, Density density, int quality)
{
    const QImage grey = source.convertToFormat(QImage::Format_Grayscale8);
    const int w = grey.width();
    const int h = grey.height();
    // Chroma fixed at 128 makes every chroma coefficient zero, so each decoded pixel comes out grey exactly.
    std::vector<unsigned char> ycc(static_cast<std::size_t>(w) * h * 3, 128);
    for (int y = 0; y < h; ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < w; ++x)
            ycc[(static_cast<std::size_t>(y) * w + x) * 3] = line[x];
    }
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    char message[JMSG_LENGTH_MAX] = {};
    const bool ok = encodeRaw(ycc.data(), w, h, density, quality, &buffer, &size, message);
    QByteArray result;
    if (ok)
        result = QByteArray(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    std::free(buffer);
    if (!ok)
        throw std::runtime_error(std::string("JPEG encoding failed: ") + message);
    return result;
}

QImage decodeRgb(const QByteArray& jfif)
{
    const auto* data = reinterpret_cast<const unsigned char*>(jfif.constData());
    const auto size = static_cast<unsigned long>(jfif.size());
    char message[JMSG_LENGTH_MAX] = {};
    int w = 0;
    int h = 0;
    if (!decodeRaw(data, size, nullptr, 0, 0, &w, &h, message))
        throw std::runtime_error(std::string("JPEG decoding failed: ") + message);
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 3);
    if (!decodeRaw(data, size, pixels.data(), w, h, &w, &h, message))
        throw std::runtime_error(std::string("JPEG decoding failed: ") + message);
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        std::copy_n(pixels.data() + static_cast<std::size_t>(y) * w * 3, w * 3, image.scanLine(y));
    return image;
}

} // namespace JfifWriter
