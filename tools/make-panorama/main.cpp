// make-panorama: sample views of a synthetic room for the viewer, the server and the tests.
//   make-panorama view    --out DIR --id ID [options]       DIR/VIEW_<ID>/face0..face5.<ext>
//   make-panorama archive --out FILE.zip --id ID [options]  a ZIP holding VIEW_<ID>/face0..5
//   make-panorama project --out DIR --views N [--first-id K] [options]   DIR/VIEW_K .. VIEW_K+N-1
//   make-panorama equirect --out FILE.jpg|png --id ID [--width W] [options]   the room, equirectangular
//   make-panorama from-equirect IMAGE --out DIR [--size N] [--format F] [--quality Q]   DIR/face0..face5
// options: --size N (2048) --format jpg|png (jpg) --quality Q (85) --seed N (from the id) --label TEXT
//          --grain N (0: exact colours; noise like a photograph's, for benchmarks)
//          --samples N (1: one sample per pixel; N x N averaged smooth the edges)

#include "PanoramaWriter.h"

#include <algorithm>
#include <charconv>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* usage =
    "usage: make-panorama view --out DIR --id ID [--size N] [--format jpg|png] [--quality Q] [--seed N] [--label TEXT] [--grain N]\n"
    "       make-panorama archive --out FILE.zip --id ID [same options]\n"
    "       make-panorama project --out DIR --views N [--first-id K] [same options]\n"
    "       make-panorama equirect --out FILE.jpg|FILE.png --id ID [--width W] [same options]\n"
    "       make-panorama from-equirect IMAGE --out DIR [--size N] [--format jpg|png] [--quality Q]\n"
    "           (--size defaults to the image width / 4, rounded to a power of two; --format to the image's)\n";

std::optional<long> to_number(const std::string& text) {
    long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A command line that cannot be followed: the message and the usage, status 2.
int fail(const std::string& message) {
    std::cerr << "make-panorama: " << message << "\n" << usage;
    return 2;
}

// Work that failed (a file unreadable or unwritable, an image that cannot be cut): status 1.
int failed(const std::string& message) {
    std::cerr << "make-panorama: " << message << "\n";
    return 1;
}

// A seed from the id when none is given, so that different views look different.
std::uint32_t seed_for(const std::string& id) {
    if (auto n = to_number(id); n && *n >= 0) return static_cast<std::uint32_t>(*n);
    std::uint32_t h = 2166136261u;
    for (unsigned char c : id) h = (h ^ c) * 16777619u;
    return h;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::cout << usage;
        return args.empty() ? 2 : 0;
    }
    const std::string command = args[0];
    static const std::vector<std::string> known { "--out", "--id", "--size", "--format", "--quality", "--seed", "--label",
                                                  "--views", "--first-id", "--grain", "--samples", "--width" };
    std::map<std::string, std::string> values;
    std::size_t first_option = 1;
    std::filesystem::path source;
    if (command == "from-equirect") {
        if (args.size() < 2 || args[1].starts_with("--")) return fail("from-equirect needs an IMAGE");
        source = args[1];
        first_option = 2;
    }
    for (std::size_t i = first_option; i < args.size(); i += 2) {
        if (std::find(known.begin(), known.end(), args[i]) == known.end()) return fail("unknown option " + args[i]);
        if (i + 1 >= args.size()) return fail(args[i] + " needs a value");
        values[args[i]] = args[i + 1];
    }
    auto number = [&](const std::string& key, long fallback) -> std::optional<long> {
        auto it = values.find(key);
        return it == values.end() ? std::optional<long>(fallback) : to_number(it->second);
    };

    tools::PanoramaOptions options;
    auto size = number("--size", 2048), quality = number("--quality", 85), grain = number("--grain", 0);
    if (!grain || *grain < 0 || *grain > 64) return fail("--grain must be a number from 0 to 64");
    options.grain = static_cast<int>(*grain);
    if (!size || *size < 1 || *size > 16384) return fail("--size must be a number from 1 to 16384");
    if (!quality || *quality < 1 || *quality > 100) return fail("--quality must be a number from 1 to 100");
    auto samples = number("--samples", 1);
    if (!samples || *samples < 1 || *samples > 16) return fail("--samples must be a number from 1 to 16");
    options.size = static_cast<int>(*size);
    options.quality = static_cast<int>(*quality);
    options.samples = static_cast<int>(*samples);
    std::optional<tools::FaceFormat> format;
    if (auto it = values.find("--format"); it != values.end()) {
        if (it->second == "png") format = tools::FaceFormat::Png;
        else if (it->second == "jpg") format = tools::FaceFormat::Jpeg;
        else return fail("--format must be jpg or png");
        options.format = *format;
    }
    if (auto it = values.find("--label"); it != values.end()) options.label = it->second;
    std::optional<long> seed;
    if (values.count("--seed")) {
        seed = to_number(values["--seed"]);
        if (!seed || *seed < 0) return fail("--seed must be a non-negative number");
    }
    if (!values.count("--out")) return fail("--out is required");
    const std::filesystem::path out = values["--out"];

    if (command == "from-equirect") {
        tools::EquirectOptions cut;
        if (values.count("--size")) cut.size = options.size;
        cut.format = format;
        cut.quality = options.quality;
        auto written = tools::write_view_from_equirect(source, out, cut);
        if (!written) return failed(written.error().message);
        std::cout << "wrote " << out.string() << " (six faces of " << *written << " pixels)\n";
        return 0;
    }

    if (command == "view" || command == "archive" || command == "equirect") {
        if (!values.count("--id")) return fail("--id is required");
        const std::string id = values["--id"];
        options.seed = seed ? static_cast<std::uint32_t>(*seed) : seed_for(id);
        if (command == "equirect") {
            const std::string extension = out.extension().string();
            if (!format) options.format = extension == ".png" ? tools::FaceFormat::Png : tools::FaceFormat::Jpeg;
            auto width = number("--width", 4096);
            if (!width || *width < 2 || *width > 32768 || *width % 2 != 0) return fail("--width must be an even number from 2 to 32768");
            auto written = tools::write_equirect(out, id, options, static_cast<int>(*width));
            if (!written) return failed(written.error().message);
            std::cout << "wrote " << out.string() << "\n";
            return 0;
        }
        if (command == "view") {
            auto written = tools::write_view(out, id, options);
            if (!written) return failed(written.error().message);
            std::cout << "wrote " << written->string() << "\n";
            return 0;
        }
        auto written = tools::write_archive(out, id, options);
        if (!written) return failed(written.error().message);
        std::cout << "wrote " << out.string() << "\n";
        return 0;
    }
    if (command == "project") {
        auto views = number("--views", -1), first = number("--first-id", 1);
        if (!views || *views < 1 || *views > 1000) return fail("--views must be a number from 1 to 1000");
        if (!first || *first < 0) return fail("--first-id must be a non-negative number");
        for (long i = 0; i < *views; ++i) {
            const std::string id = std::to_string(*first + i);
            options.seed = seed ? static_cast<std::uint32_t>(*seed + i) : seed_for(id);
            auto written = tools::write_view(out, id, options);
            if (!written) return failed(written.error().message);
            std::cout << "wrote " << written->string() << " (" << (i + 1) << "/" << *views << ")\n" << std::flush;
        }
        return 0;
    }
    return fail("unknown command " + command);
}
