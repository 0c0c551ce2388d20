// Small JPEG streams made in memory with libjpeg, the library's own reference decoding, and a marker walker.
#include "JpegFixtures.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace JpegFixtures {

namespace {

// Builds JPEG test streams in memory, decodes them with plain libjpeg for comparison, and takes
// streams apart or alters them. Encode and ReferenceDecode prepare buffers in C++ and hand raw
// pointers to a guarded function that makes the libjpeg calls. A fatal library error jumps back
// into that function, which destroys the library object and returns false, and the caller turns
// that into an empty result. The guarded functions hold no objects with destructors, since a
// longjmp would skip them. Segments supplies the offsets by which WithoutSegments and
// WithFrameSize edit.
struct Errors {
    // Must stay the first member: Jump gets a pointer to this part and casts it to the whole
    // struct.
    jpeg_error_mgr library;
    std::jmp_buf back;
};

// The library's state of one guarded call, owned by its caller: what the call changes and
// still reads after a jump back must not be a local of the frame that calls setjmp.
struct Compression {
    jpeg_compress_struct info;
    Errors errors;
};
struct Decompression {
    jpeg_decompress_struct info;
    Errors errors;
};

// libjpeg requires that error_exit does not return to it. The jump makes the setjmp of the guarded
// function return 1, so it must run while that function is still active.
void Jump(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<Errors*>(info->err)->back, 1);
}

// Takes the place of the library's printing of warnings and trace messages; the codec carries on
// after them, as with truncated data.
void Quiet(j_common_ptr, int) { }

// A progression of exactly `scans` scans on one component: the DC scan, then AC scans of one
// coefficient each, a bit level at a time. Any prefix of it is a valid script.
std::vector<jpeg_scan_info> ManyScans(int scans)
{
    // One DC scan plus 11 levels of 63 coefficients make 694 scans at most; a larger request gets
    // those 694.
    std::vector<jpeg_scan_info> script;
    script.push_back({ 1, { 0, 0, 0, 0 }, 0, 0, 0, 0 });
    for (int level = 10; level >= 0 && static_cast<int>(script.size()) < scans; --level)
        for (int k = 1; k <= 63 && static_cast<int>(script.size()) < scans; ++k)
            script.push_back({ 1, { 0, 0, 0, 0 }, k, k, level == 10 ? 0 : level + 1, level });
    return script;
}

// The guarded part of Encode: plain data only across the jump.
bool EncodeGuarded(Compression* state, const unsigned char* rows, int width, int height, const EncodeOptions* options,
    const jpeg_scan_info* script, int scriptLength, unsigned char** out, unsigned long* outSize)
{
    jpeg_compress_struct* info = &state->info;
    // The error manager must be in place before the create call, which can already report an
    // error.
    info->err = jpeg_std_error(&state->errors.library);
    state->errors.library.error_exit = Jump;
    state->errors.library.emit_message = Quiet;
    // Set before the first library call that can fail. Destroying is allowed even if creation
    // failed, because the caller zeroed the struct and the library skips an object without a
    // memory manager.
    if (setjmp(state->errors.back)) {
        jpeg_destroy_compress(&state->info);
        return false;
    }
    jpeg_create_compress(info);
    jpeg_mem_dest(info, out, outSize);
    info->image_width = static_cast<JDIMENSION>(width);
    info->image_height = static_cast<JDIMENSION>(height);
    // The input colour space has to be known before jpeg_set_defaults, which derives the stream's
    // colour space, components and sampling from it.
    info->input_components = options->grey ? 1 : 3;
    info->in_color_space = options->grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(info);
    jpeg_set_quality(info, options->quality, TRUE);
    // Comes after the defaults, since the standard progression depends on the number of components
    // and the colour space.
    if (options->progressive)
        jpeg_simple_progression(info);
    // An explicit script replaces the standard progression. The library keeps just the pointer, so
    // the caller's vector must outlive the compression.
    if (script) {
        info->scan_info = script;
        info->num_scans = scriptLength;
    }
    jpeg_start_compress(info, TRUE);
    const int stride = width * info->input_components;
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and selects the next
    // row.
    while (info->next_scanline < info->image_height) {
        JSAMPROW row = const_cast<unsigned char*>(rows) + static_cast<std::size_t>(stride) * info->next_scanline;
        jpeg_write_scanlines(info, &row, 1);
    }
    jpeg_finish_compress(info);
    jpeg_destroy_compress(info);
    return true;
}

bool DecodeGuarded(Decompression* state, const unsigned char* data, unsigned long size, unsigned char** pixels,
    int* width, int* height)
{
    jpeg_decompress_struct* info = &state->info;
    info->err = jpeg_std_error(&state->errors.library);
    state->errors.library.error_exit = Jump;
    state->errors.library.emit_message = Quiet;
    if (setjmp(state->errors.back)) {
        jpeg_destroy_decompress(&state->info);
        return false;
    }
    jpeg_create_decompress(info);
    jpeg_mem_src(info, data, size);
    // TRUE makes a stream with tables but no image an error instead of a successful return.
    jpeg_read_header(info, TRUE);
    // These settings must come between reading the header, which resets them to defaults, and
    // starting the decompressor, which fixes them.
    info->scale_num = 1;
    info->scale_denom = 1;
    info->dct_method = JDCT_FLOAT;
    info->do_fancy_upsampling = TRUE;
    info->quantize_colors = FALSE;
    info->out_color_space = JCS_RGB;
    jpeg_start_decompress(info);
    *width = static_cast<int>(info->output_width);
    *height = static_cast<int>(info->output_height);
    *pixels = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(*width) * 3 * *height));
    // The buffer is already stored through the caller's pointer here, so a jump out of this loop
    // leaves it reachable for the caller to free.
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = *pixels + static_cast<std::size_t>(*width) * 3 * info->output_scanline;
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    jpeg_destroy_decompress(info);
    return true;
}

int Word(const QByteArray& bytes, int at)
{
    // Big-endian, as JPEG lengths are: 0x00 0x11 gives 17. The casts stop a signed char such as
    // 0xFF from spreading its sign over the high byte. The caller makes sure that at + 1 is inside
    // the array.
    return (static_cast<unsigned char>(bytes[at]) << 8) | static_cast<unsigned char>(bytes[at + 1]);
}

} // namespace

QImage Pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Blocks of 5 x 3 pixels alternate in blue: (7, 4) gives 1 + 1, even, so 230, and (7,
            // 2) gives 1 + 0, odd, so 20.
            const bool edge = (x / 5 + y / 3) % 2 == 0;
            // Red rises across and green downwards from 0 to 255; at width 37, x = 18 gives 4590 /
            // 36 = 127. The max() avoids a division by zero for an image one pixel wide or high.
            image.setPixelColor(
                x, y, QColor((x * 255) / std::max(1, width - 1), (y * 255) / std::max(1, height - 1), edge ? 230 : 20));
        }
    return image;
}

QByteArray Encode(const QImage& image, const EncodeOptions& options)
{
    const QImage source = image.convertToFormat(options.grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    const int components = options.grey ? 1 : 3;
    // Rows without the padding QImage keeps.
    std::vector<unsigned char> rows(static_cast<std::size_t>(source.width()) * components * source.height());
    // QImage aligns its lines to 4 bytes: a colour row 37 wide has 111 bytes of pixels in a line
    // of 112, and the encoder's stride counts 111.
    for (int y = 0; y < source.height(); ++y)
        std::copy_n(source.constScanLine(y), source.width() * components,
            rows.begin() + static_cast<std::ptrdiff_t>(y) * source.width() * components);
    const std::vector<jpeg_scan_info> script
        = options.scans > 0 ? ManyScans(options.scans) : std::vector<jpeg_scan_info>();
    // A null buffer of size 0 tells jpeg_mem_dest to allocate one itself.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    Compression state {};
    const bool done = EncodeGuarded(&state, rows.data(), source.width(), source.height(), &options,
        script.empty() ? nullptr : script.data(), static_cast<int>(script.size()), &out, &size);
    QByteArray stream
        = done ? QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(size)) : QByteArray();
    // The library allocated this with malloc and leaves it to the caller; the QByteArray holds its
    // own copy.
    std::free(out);
    return stream;
}

QImage ReferenceDecode(const QByteArray& stream)
{
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    QImage image;
    // Zeroed, so that the clean-up after a failed creation finds no memory manager to use.
    Decompression state {};
    if (DecodeGuarded(&state, reinterpret_cast<const unsigned char*>(stream.constData()),
            static_cast<unsigned long>(stream.size()), &pixels, &width, &height)) {
        image = QImage(width, height, QImage::Format_RGB888);
        // The decoded rows are packed while the image's lines are padded, so they are copied one
        // by one.
        for (int y = 0; y < height; ++y)
            std::copy_n(pixels + static_cast<std::size_t>(width) * 3 * y, width * 3, image.scanLine(y));
    }
    std::free(pixels);
    return image;
}

QList<Segment> Segments(const QByteArray& stream)
{
    QList<Segment> segments;
    int at = 0;
    const int size = static_cast<int>(stream.size());
    while (at + 1 < size) {
        if (static_cast<unsigned char>(stream[at]) != 0xFF)
            break;
        const int start = at;
        // A marker may be preceded by extra 0xFF fill bytes; the offset stays at the first of
        // them.
        while (at < size && static_cast<unsigned char>(stream[at]) == 0xFF)
            ++at;
        if (at >= size)
            break;
        Segment segment;
        segment.marker = static_cast<unsigned char>(stream[at]);
        segment.offset = start;
        ++at;
        // SOI, EOI, TEM and the restart markers have no length field, so reading one would swallow
        // the bytes of the next marker.
        const bool standalone = segment.marker == 0xD8 || segment.marker == 0xD9 || segment.marker == 0x01
            || (segment.marker >= 0xD0 && segment.marker <= 0xD7);
        if (!standalone) {
            if (at + 1 >= size)
                break;
            const int length = Word(stream, at);
            // The length counts its own two bytes: 17 means 15 bytes of payload. Less than 2 is
            // invalid, and a segment that runs past the end is left out of the list.
            if (length < 2 || at + length > size)
                break;
            segment.payload = stream.mid(at + 2, length - 2);
            at += length;
        }
        // Added before the scan data is skipped, so a scan header is listed even when its data is
        // cut off.
        segments.push_back(segment);
        if (segment.marker == 0xD9)
            break;
        if (segment.marker == 0xDA) {
            // Entropy-coded data runs to the next marker that is neither a stuffed zero nor a restart.
            while (at + 1 < size) {
                const auto next = static_cast<unsigned char>(stream[at + 1]);
                if (static_cast<unsigned char>(stream[at]) == 0xFF && next != 0x00 && !(next >= 0xD0 && next <= 0xD7))
                    break;
                ++at;
            }
            if (at + 1 >= size)
                break;
        }
    }
    return segments;
}

namespace {

// The tables a compressor gets from the library's defaults, as plain data.
struct DefaultTables {
    unsigned quantisation[2][DCTSIZE2]; // luminance, chrominance; natural order
    unsigned char bits[2][2][17]; // [class: DC, AC][identifier]: code counts for lengths 1..16
    unsigned char values[2][2][256];
};

// The guarded table query: a compressor with the library's defaults at a quality, whose
// tables are copied out before it is destroyed, all inside the frame that calls setjmp.
bool QueryDefaults(Compression* state, int quality, DefaultTables* tables)
{
    jpeg_compress_struct* info = &state->info;
    info->err = jpeg_std_error(&state->errors.library);
    state->errors.library.error_exit = Jump;
    if (setjmp(state->errors.back)) {
        jpeg_destroy_compress(&state->info);
        return false;
    }
    jpeg_create_compress(info);
    // No destination is needed, because compression is never started; setting the defaults and the
    // quality already fills the tables.
    info->in_color_space = JCS_RGB;
    info->input_components = 3;
    jpeg_set_defaults(info);
    jpeg_set_quality(info, quality, TRUE);
    for (int which = 0; which < 2; ++which)
        for (int i = 0; i < DCTSIZE2; ++i)
            tables->quantisation[which][i] = info->quant_tbl_ptrs[which]->quantval[i];
    for (int tableClass = 0; tableClass < 2; ++tableClass)
        for (int id = 0; id < 2; ++id) {
            const JHUFF_TBL* table = tableClass == 0 ? info->dc_huff_tbl_ptrs[id] : info->ac_huff_tbl_ptrs[id];
            // Index 0 is unused in libjpeg's count array; it is copied so that a code length can
            // serve as the index.
            std::copy_n(table->bits, 17, tables->bits[tableClass][id]);
            std::copy_n(table->huffval, 256, tables->values[tableClass][id]);
        }
    jpeg_destroy_compress(info);
    return true;
}

} // namespace

QList<QList<int>> AnnexKQuantTables(int quality)
{
    Compression state {};
    DefaultTables defaults {};
    QList<QList<int>> tables;
    // A library failure leaves the list empty.
    if (QueryDefaults(&state, quality, &defaults))
        for (int which = 0; which < 2; ++which) {
            QList<int> table;
            for (int i = 0; i < DCTSIZE2; ++i)
                table.push_back(static_cast<int>(defaults.quantisation[which][i]));
            tables.push_back(table);
        }
    return tables;
}

QMap<int, QByteArray> TypicalHuffmanTables()
{
    Compression state {};
    DefaultTables defaults {};
    QMap<int, QByteArray> tables;
    // The quality has no effect here, as it scales the quantisation tables alone.
    if (QueryDefaults(&state, 75, &defaults))
        for (int id = 0; id < 2; ++id)
            for (int tableClass = 0; tableClass < 2; ++tableClass) {
                const unsigned char* bits = defaults.bits[tableClass][id];
                QByteArray bytes;
                int count = 0;
                for (int length = 1; length <= 16; ++length) {
                    bytes.append(static_cast<char>(bits[length]));
                    count += bits[length];
                }
                // The counts add up to the number of values in use. The DC luminance table has 12
                // codes, so its entry is 16 + 12 = 28 bytes long.
                for (int i = 0; i < count; ++i)
                    bytes.append(static_cast<char>(defaults.values[tableClass][id][i]));
                // The keys come out as 0 and 1 for DC, 16 and 17 for AC, the same as the class and
                // identifier byte in a stream's DHT segment.
                tables.insert(tableClass * 16 + id, bytes);
            }
    return tables;
}

QList<int> ZigZagOrder()
{
    // Walk the anti-diagonals, alternating direction, as the zig-zag sequence does.
    QList<int> order;
    for (int sum = 0; sum < 15; ++sum)
        for (int i = 0; i <= sum; ++i) {
            // Even diagonals run upwards, odd ones downwards, so the order begins 0, 1, 8, 16, 9,
            // 2.
            const int row = sum % 2 == 0 ? sum - i : i;
            const int column = sum - row;
            // From diagonal 8 on, part of the walk falls outside the 8 x 8 block and is skipped.
            if (row < 8 && column < 8)
                order.push_back(row * 8 + column);
        }
    return order;
}

QByteArray WithoutSegments(const QByteArray& stream, int marker)
{
    QByteArray result = stream;
    const QList<Segment> segments = Segments(stream);
    // Goes backwards so that a removal does not shift the offsets still to be used. The 4 added to
    // the payload are two marker bytes and two length bytes.
    for (auto segment = segments.rbegin(); segment != segments.rend(); ++segment)
        if (segment->marker == marker)
            result.remove(segment->offset, segment->payload.size() + 4);
    return result;
}

QByteArray WithFrameSize(const QByteArray& stream, int width, int height)
{
    QByteArray result = stream;
    for (const Segment& segment : Segments(stream))
        if (segment.marker == 0xC0 || segment.marker == 0xC2) {
            // Height precedes width in the frame header, each high byte first: 4097 becomes 0x10
            // 0x01. The scan data stays as it was, so it no longer fits the size claimed.
            const int at = segment.offset + 5; // marker, length, precision
            result[at] = static_cast<char>(height >> 8);
            result[at + 1] = static_cast<char>(height);
            result[at + 2] = static_cast<char>(width >> 8);
            result[at + 3] = static_cast<char>(width);
        }
    return result;
}

} // namespace JpegFixtures
