/*
 * Lays out a ZIP archive in memory. For each item, build_zip appends a local header, the name and
 * the data to the output, while the matching central directory record gathers in a second string
 * that follows after the last item, with the end record behind it. The view_items and face_content
 * helpers make the input for a view of six faces.
 */
#include "tests/sync/ZipBuilder.h"

#include <zlib.h>

#include <stdexcept>

namespace app::testing {

namespace {

// ZIP numbers are little-endian; writing single bytes makes the result independent of the host.
// Bits above the lowest 16 are dropped.
void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}
// Low half first: 0x04034b50 becomes the bytes 50 4b 03 04.
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

std::string raw_deflate(const std::string& content) {
    z_stream stream {};
    // Negative window bits give a bare deflate stream without zlib's header and checksum, as ZIP
    // method 8 requires.
    if (deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
    // Sized for the worst case, so that a single deflate call can finish the stream.
    std::string out(deflateBound(&stream, content.size()) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

} // namespace

std::string build_zip(const std::vector<ZipItem>& items) {
    std::string out;
    std::string central;
    for (const ZipItem& item : items) {
        std::string data = item.deflate ? raw_deflate(item.content) : item.content;
        // Taken over the uncompressed content, also for deflated items, as ZIP requires.
        auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(item.content.data()), static_cast<uInt>(item.content.size())));
        // Only the uncompressed size can be misstated; the checksum and compressed size stay true.
        std::uint32_t size = item.stated_size.value_or(static_cast<std::uint32_t>(item.content.size()));
        std::uint32_t method = item.deflate ? 8 : 0;
        // Read before the header is appended, since the central record must point at its first
        // byte.
        auto offset = static_cast<std::uint32_t>(out.size());
        auto common = [&](std::string& header) {
            put16(header, 20);    // version needed
            put16(header, 0);     // flags
            put16(header, method);
            put16(header, 0);     // time
            put16(header, 0x21);  // date: 1980-01-01
            put32(header, crc);
            put32(header, static_cast<std::uint32_t>(data.size()));
            put32(header, size);
            put16(header, static_cast<std::uint32_t>(item.name.size()));
            put16(header, 0);     // extra length
        };
        put32(out, 0x04034b50);
        common(out);
        out += item.name;
        out += data;

        put32(central, 0x02014b50);
        put16(central, item.unix_mode ? (3u << 8) | 20u : 20u); // made by: Unix when a mode is given
        common(central);
        put16(central, 0); // comment length
        put16(central, 0); // disk
        put16(central, 0); // internal attributes
        // The Unix mode sits in the upper 16 bits: 0120777 is 0xA1FF and becomes 0xA1FF0000.
        put32(central, item.unix_mode ? *item.unix_mode << 16 : 0);
        put32(central, offset);
        central += item.name;
    }
    // Read before the directory is appended, because the end record names where it starts.
    auto central_offset = static_cast<std::uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(items.size()));
    put16(out, static_cast<std::uint32_t>(items.size()));
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, central_offset);
    put16(out, 0);
    return out;
}

// Whole copies are added until size is reached, so the result can be longer: id 7, face 0 and an
// empty tag give 15 bytes, and 14 copies make 210 for a size of 200.
std::string face_content(const std::string& view_id, int face, const std::string& tag, std::size_t size) {
    std::string text = "view " + view_id + " face " + std::to_string(face) + " " + tag + " ";
    std::string content;
    while (content.size() < size) content += text; // repetitive, so deflate really shrinks it
    return content;
}

std::vector<ZipItem> view_items(const std::string& view_id, const std::string& tag, bool deflate, std::size_t face_size) {
    std::vector<ZipItem> items;
    items.push_back({ .name = "VIEW_" + view_id + "/", .content = {}, .deflate = false, .unix_mode = {}, .stated_size = {} });
    for (int face = 0; face < 6; ++face)
        items.push_back({ .name = "VIEW_" + view_id + "/face" + std::to_string(face) + ".jpg",
                          .content = face_content(view_id, face, tag, face_size),
                          .deflate = deflate,
                          .unix_mode = {},
                          .stated_size = {} });
    return items;
}

} // namespace app::testing
