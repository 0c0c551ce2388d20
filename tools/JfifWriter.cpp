// Encodes grey drawings into the game's baseline JFIF streams, and decodes them back as the game does.
#include "JfifWriter.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

namespace JfifWriter {
namespace {

// libjpeg reports fatal errors through a callback that must not return: it jumps back to the
// guarded call that set the jump, with the library's message.
struct ErrorManager {
    jpeg_error_mgr library;
    std::jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

void ExitOnError(j_common_ptr info)
{
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->back, 1);
}

void IgnoreMessage(j_common_ptr, int) { }

void InstallErrorManager(jpeg_error_mgr** slot, ErrorManager* manager)
{
    *slot = jpeg_std_error(&manager->library);
    manager->library.error_exit = ExitOnError;
    manager->library.emit_message = IgnoreMessage;
    manager->message[0] = '\0';
}

// What crosses a guarded call lives here, in the caller's frame, and is plain data: the jump
// leaves every object of it defined and skips no destructor.
struct EncodeJob {
    const unsigned char* ycc;
    int width;
    int height;
    Density density;
    int quality;
    jpeg_compress_struct info;
    ErrorManager errors;
    unsigned char* stream; // malloc'ed by libjpeg, owned by the caller
    unsigned long size;
};

struct DecodeJob {
    const unsigned char* stream;
    unsigned long size;
    unsigned char* pixels; // RGB rows of width x height, or null for the header only
    int width;
    int height;
    jpeg_decompress_struct info;
    ErrorManager errors;
    int gotWidth;
    int gotHeight;
};

// Returns false after a fatal libjpeg error, with job->errors.message set.
bool EncodeGuarded(EncodeJob* job)
{
    jpeg_compress_struct& info = job->info;
    InstallErrorManager(&info.err, &job->errors);
    if (setjmp(job->errors.back)) {
        jpeg_destroy_compress(&job->info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &job->stream, &job->size);
    info.image_width = static_cast<JDIMENSION>(job->width);
    info.image_height = static_cast<JDIMENSION>(job->height);
    info.input_components = 3;
    info.in_color_space = JCS_YCbCr;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, JCS_YCbCr);
    // Stated explicitly although they are libjpeg's defaults: the game's streams depend on each of them.
    info.comp_info[0].h_samp_factor = 2;
    info.comp_info[0].v_samp_factor = 2;
    for (int component = 1; component < 3; ++component) {
        info.comp_info[component].h_samp_factor = 1;
        info.comp_info[component].v_samp_factor = 1;
    }
    jpeg_set_quality(&info, job->quality, TRUE);
    info.optimize_coding = FALSE;
    info.restart_interval = 0;
    info.restart_in_rows = 0;
    info.write_JFIF_header = TRUE;
    info.JFIF_major_version = 1;
    info.JFIF_minor_version = 1;
    info.write_Adobe_marker = FALSE;
    if (job->density == Density::Dpi96) {
        info.density_unit = 1;
        info.X_density = 96;
        info.Y_density = 96;
    } else {
        info.density_unit = 0;
        info.X_density = 1;
        info.Y_density = 1;
    }
    jpeg_start_compress(&info, TRUE);
    const auto stride = static_cast<std::size_t>(job->width) * 3;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(job->ycc + stride * info.next_scanline);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// Reads the header, and decodes the pixels too when job->pixels has room for them.
bool DecodeGuarded(DecodeJob* job)
{
    jpeg_decompress_struct& info = job->info;
    InstallErrorManager(&info.err, &job->errors);
    if (setjmp(job->errors.back)) {
        jpeg_destroy_decompress(&job->info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, job->stream, job->size);
    jpeg_read_header(&info, TRUE);
    job->gotWidth = static_cast<int>(info.image_width);
    job->gotHeight = static_cast<int>(info.image_height);
    if (job->pixels == nullptr || job->gotWidth != job->width || job->gotHeight != job->height) {
        jpeg_destroy_decompress(&info);
        return true;
    }
    info.out_color_space = JCS_RGB;
    info.dct_method = JDCT_FLOAT;
    info.do_fancy_upsampling = TRUE;
    info.quantize_colors = FALSE;
    jpeg_start_decompress(&info);
    const auto stride = static_cast<std::size_t>(job->width) * 3;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = job->pixels + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

DecodeJob DecodeInto(const QByteArray& jfif, unsigned char* pixels, int width, int height)
{
    DecodeJob job {};
    job.stream = reinterpret_cast<const unsigned char*>(jfif.constData());
    job.size = static_cast<unsigned long>(jfif.size());
    job.pixels = pixels;
    job.width = width;
    job.height = height;
    if (!DecodeGuarded(&job))
        throw std::runtime_error(std::string("JPEG decoding failed: ") + job.errors.message);
    return job;
}

} // namespace

QByteArray EncodeGrey(const QImage& source, Density density, int quality)
{
    const QImage grey = source.convertToFormat(QImage::Format_Grayscale8);
    const int width = grey.width();
    const int height = grey.height();
    // Chroma fixed at 128 makes every chroma coefficient zero, so each decoded pixel comes out grey exactly.
    std::vector<unsigned char> ycc(static_cast<std::size_t>(width) * height * 3, 128);
    for (int y = 0; y < height; ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < width; ++x)
            ycc[(static_cast<std::size_t>(y) * width + x) * 3] = line[x];
    }
    EncodeJob job {};
    job.ycc = ycc.data();
    job.width = width;
    job.height = height;
    job.density = density;
    job.quality = quality;
    const bool encoded = EncodeGuarded(&job);
    QByteArray result;
    if (encoded)
        result = QByteArray(reinterpret_cast<const char*>(job.stream), static_cast<qsizetype>(job.size));
    std::free(job.stream);
    if (!encoded)
        throw std::runtime_error(std::string("JPEG encoding failed: ") + job.errors.message);
    return result;
}

QImage DecodeRgb(const QByteArray& jfif)
{
    const DecodeJob header = DecodeInto(jfif, nullptr, 0, 0);
    const int width = header.gotWidth;
    const int height = header.gotHeight;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
    DecodeInto(jfif, pixels.data(), width, height);
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        std::copy_n(pixels.data() + static_cast<std::size_t>(y) * width * 3, width * 3, image.scanLine(y));
    return image;
}

} // namespace JfifWriter
