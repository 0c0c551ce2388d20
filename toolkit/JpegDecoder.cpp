// Reads and decodes JFIF streams with libjpeg, turning its fatal errors into exceptions.
#include "JpegDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// libjpeg's fatal errors must not return into the library; error_exit jumps back to the
// guarded call below and keeps the message code for the exception thrown there.
struct ErrorManager {
    jpeg_error_mgr library;
    std::jmp_buf back;
    int code;
};

void ExitOnError(j_common_ptr info)
{
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    manager->code = info->err->msg_code;
    std::longjmp(manager->back, 1);
}

// Warnings about damaged data are no errors: decoding goes on, and nothing is printed.
void IgnoreMessage(j_common_ptr, int) { }
void IgnoreOutput(j_common_ptr) { }

[[noreturn]] void Fail(j_common_ptr info, int code)
{
    info->err->msg_code = code;
    info->err->error_exit(info);
    std::abort(); // error_exit never returns
}

// Many-scan progressive streams can keep the decoder busy for very long on tiny inputs;
// an ordinary stream has a dozen scans or so.
void LimitScans(j_common_ptr info)
{
    if (!info->is_decompressor)
        return;
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > JpegDecoder::MaxScans)
        Fail(info, JERR_BAD_SCAN_SCRIPT);
}

// Blue, green, red and an opaque alpha byte, in memory order: Format_RGB32 is one 32-bit
// 0xffRRGGBB word a pixel, so its bytes run B, G, R, A on a little-endian machine and A, R,
// G, B on a big-endian one.
constexpr J_COLOR_SPACE Rgb32ColorSpace = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;

// Everything that the guarded call changes and that is still read after a jump back out of
// the library lives here, outside the frame that calls setjmp: the C library leaves the
// locals of that frame indeterminate after longjmp. It is all plain data, so that a jump
// skips no destructor.
struct Job {
    // The request.
    const unsigned char* data;
    unsigned long size;
    bool decode; // false: the header only
    // The library's state.
    jpeg_decompress_struct info;
    ErrorManager errors;
    jpeg_progress_mgr progress;
    // Results.
    unsigned width;
    unsigned height;
    int colorSpace;
    int components;
    unsigned char* pixels; // malloc'ed Format_RGB32 rows, owned by the caller
    int code; // libjpeg's message code of a fatal error
};

// Returns false after a fatal libjpeg error, with job->code set. No C++ object with a
// destructor may live in this function, and no local of it may be read after the jump:
// the library may jump out of any call below.
bool RunGuarded(Job* job)
{
    jpeg_decompress_struct* info = &job->info;
    info->err = jpeg_std_error(&job->errors.library);
    job->errors.library.error_exit = ExitOnError;
    job->errors.library.emit_message = IgnoreMessage;
    job->errors.library.output_message = IgnoreOutput;
    job->errors.code = 0;
    if (setjmp(job->errors.back)) {
        job->code = job->errors.code;
        jpeg_destroy_decompress(&job->info);
        return false;
    }

    jpeg_create_decompress(info);
    info->mem->max_memory_to_use = JpegDecoder::MaxMemory;
    job->progress.progress_monitor = LimitScans;
    info->progress = &job->progress;
    // An empty buffer is refused here already, so this belongs inside the guard too.
    jpeg_mem_src(info, job->data, job->size);
    jpeg_read_header(info, TRUE);
    if (static_cast<long long>(info->image_width) * static_cast<long long>(info->image_height) > JpegDecoder::MaxPixels)
        Fail(reinterpret_cast<j_common_ptr>(info), JERR_IMAGE_TOO_BIG);
    job->width = info->image_width;
    job->height = info->image_height;
    job->colorSpace = info->jpeg_color_space;
    job->components = info->num_components;

    if (job->decode) {
        info->scale_num = 1;
        info->scale_denom = 1;
        info->dct_method = JDCT_FLOAT;
        info->do_fancy_upsampling = TRUE;
        info->quantize_colors = FALSE;
        info->out_color_space = Rgb32ColorSpace;
        jpeg_start_decompress(info);
        if (info->output_components != 4 || info->output_width != job->width || info->output_height != job->height)
            Fail(reinterpret_cast<j_common_ptr>(info), JERR_CONVERSION_NOTIMPL);
        const std::size_t stride = static_cast<std::size_t>(info->output_width) * 4;
        job->pixels = static_cast<unsigned char*>(std::malloc(stride * info->output_height));
        if (!job->pixels)
            Fail(reinterpret_cast<j_common_ptr>(info), JERR_OUT_OF_MEMORY);
        while (info->output_scanline < info->output_height) {
            JSAMPROW row = job->pixels + stride * info->output_scanline;
            // A memory source never suspends: at its end it supplies an end marker and the
            // library fills the missing rows, so every call yields a row.
            if (jpeg_read_scanlines(info, &row, 1) != 1)
                Fail(reinterpret_cast<j_common_ptr>(info), JERR_INPUT_EOF);
        }
        jpeg_finish_decompress(info);
    }
    jpeg_destroy_decompress(info);
    return true;
}

void FreePixels(void* pixels)
{
    std::free(pixels);
}

// Runs the job on a stream; throws JpegError after a fatal error. The caller owns
// job->pixels afterwards.
void Run(Job* job, const QByteArray& stream, bool decode)
{
    std::memset(job, 0, sizeof *job);
    job->data = reinterpret_cast<const unsigned char*>(stream.constData());
    job->size = static_cast<unsigned long>(stream.size());
    job->decode = decode;
    if (!RunGuarded(job)) {
        FreePixels(job->pixels);
        job->pixels = nullptr;
        char message[32];
        std::snprintf(message, sizeof message, "JPEG error #%d", job->code);
        throw JpegError(job->code, message);
    }
}

} // namespace

namespace JpegDecoder {

JpegHeader ReadHeader(const QByteArray& stream)
{
    Job job;
    Run(&job, stream, false);
    JpegHeader header;
    header.size = QSize(static_cast<int>(job.width), static_cast<int>(job.height));
    header.colorSpace = job.colorSpace;
    header.components = job.components;
    return header;
}

QImage Decode(const QByteArray& stream)
{
    Job job;
    Run(&job, stream, true);
    // The image takes over the rows and frees them with its last copy: no second buffer.
    return QImage(job.pixels, static_cast<int>(job.width), static_cast<int>(job.height),
        static_cast<qsizetype>(job.width) * 4, QImage::Format_RGB32, FreePixels, job.pixels);
}

} // namespace JpegDecoder
