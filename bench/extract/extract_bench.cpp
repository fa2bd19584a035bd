// How fast a view archive lands in the store, next to the two things it is measured against
// in the same run: writing the six faces' bytes straight to disk (the floor) and `unzip -o -q`.
//
//   extract_bench [--size N] [--repeat N]
//
// Ends with: BENCH extract ratio=<stored/floor> vs_unzip=<stored/unzip> deflated_vs_unzip=<...>

#include "app/sync/ArchiveExtractor.h"
#include "engine/core/testing.h"

#include <turbojpeg.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Makes six JPEG faces in memory, packs them into a stored and a deflated zip, and times five ways
// of getting them into the same output folder. The plain writer and the extractor start from bytes
// in memory, while unzip is a child process that reads the archive from disk. median_seconds gives
// every run a fresh folder; main goes through the variants in three rounds and keeps the lowest
// median of each before forming ratios. A failed write, extraction or unzip run exits with 1, so
// no ratio rests on partial output.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A face that compresses like a rendering: smooth gradients with fine noise.
std::string make_face(int size, int seed) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(size) * size * 3);
    // The generator is seeded with the face number, so repeated runs at one size time the same
    // pictures.
    std::mt19937 random(static_cast<unsigned>(seed));
    std::uniform_int_distribution<int> noise(-12, 12);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            unsigned char* p = &pixels[(static_cast<std::size_t>(y) * size + x) * 3];
            // At x = 1024 of 2048 the gradient is 127, and the noise spreads it over 115 to 139.
            // Near the edges the sum can leave 0 to 255, and without the clamp the cast would wrap
            // it round.
            p[0] = static_cast<unsigned char>(std::clamp((x * 255) / size + noise(random), 0, 255));
            p[1] = static_cast<unsigned char>(std::clamp((y * 255) / size + noise(random), 0, 255));
            // The seed lifts blue by 20 per face, so the six faces differ. The highest sum is 127
            // + 100 + 12 = 239.
            p[2] = static_cast<unsigned char>(std::clamp(((x ^ y) & 0xff) / 2 + seed * 20 + noise(random), 0, 255));
        }
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long jpeg_size = 0;
    // A null buffer with size 0 makes TurboJPEG allocate the output, which is why it goes back
    // through tjFree once the bytes have been copied.
    if (tjCompress2(handle, pixels.data(), size, 0, size, TJPF_RGB, &jpeg, &jpeg_size, TJSAMP_420, 85, 0) != 0) {
        std::fprintf(stderr, "jpeg: %s\n", tjGetErrorStr2(handle));
        std::exit(1);
    }
    std::string bytes(reinterpret_cast<char*>(jpeg), jpeg_size);
    tjFree(jpeg);
    tjDestroy(handle);
    return bytes;
}

std::string make_archive(const fs::path& file, const std::array<std::string, 6>& faces, bool deflate) {
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) std::exit(1);
    zip_dir_add(archive, "VIEW_7", ZIP_FL_ENC_UTF_8);
    for (int i = 0; i < 6; ++i) {
        // The final 0 leaves ownership of the buffer with the caller. libzip reads it only in
        // zip_close, so `faces` must stay alive and unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, faces[i].data(), faces[i].size(), 0);
        std::string name = "VIEW_7/face" + std::to_string(i) + ".jpg";
        zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    // This is where the archive is actually written, so the file can be read back only afterwards.
    if (zip_close(archive) != 0) std::exit(1);
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_faces(const fs::path& folder, const std::array<std::string, 6>& faces) {
    fs::create_directories(folder / "VIEW_7");
    for (int i = 0; i < 6; ++i) {
        fs::path path = folder / "VIEW_7" / ("face" + std::to_string(i) + ".jpg");
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // A short write counts as a failure too. Nothing is synced, so the floor does not include
        // waiting for the disk.
        if (fd < 0 || ::write(fd, faces[i].data(), faces[i].size()) != static_cast<ssize_t>(faces[i].size())) std::exit(1);
        ::close(fd);
    }
}

void run_unzip(const fs::path& archive, const fs::path& folder) {
    std::vector<std::string> args { "unzip", "-o", "-q", archive.string(), "-d", folder.string() };
    std::vector<char*> argv;
    // The pointers refer into `args`, which must not be changed before the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Unlike posix_spawn, this variant searches PATH, so the bare name is enough.
    if (posix_spawnp(&pid, "unzip", nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot run unzip\n");
        std::exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // WEXITSTATUS has meaning only after a normal exit, so that is tested first; a child killed by
    // a signal fails here.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(1);
}

// Median wall time of `work` into a fresh folder; the folder is removed between runs, untimed.
double median_seconds(int repeat, const fs::path& folder, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < repeat; ++i) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    fs::remove_all(folder);
    std::sort(times.begin(), times.end());
    // Needs at least one run, which main ensures by raising `repeat` to 1 or more. The default 15
    // runs give index 7, the eighth fastest.
    return times[times.size() / 2];
}

// A view without a copy: `text` must outlive the span.
std::span<const std::byte> bytes_of(const std::string& text) {
    return std::as_bytes(std::span<const char>(text.data(), text.size()));
}

} // namespace

int main(int argc, char** argv) {
    int size = 2048;
    int repeat = 15;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--size") size = std::atoi(argv[i + 1]);
        else if (option == "--repeat") repeat = std::max(1, std::atoi(argv[i + 1]));
    }
    engine::testing::TestEngine env; // a quiet log for the extractor's lines
    fs::path dir = env.data_dir();

    std::array<std::string, 6> faces;
    std::size_t face_bytes = 0;
    for (int i = 0; i < 6; ++i) {
        faces[i] = make_face(size, i);
        face_bytes += faces[i].size();
    }
    // Each archive exists twice with the same content: as a file for unzip and as the returned
    // bytes for the extractor.
    std::string stored = make_archive(dir / "stored.zip", faces, false);
    std::string deflated = make_archive(dir / "deflated.zip", faces, true);

    app::ArchiveExtractor extractor(dir / "data" / ".sync-staging");
    fs::path out = dir / "data" / "samples" / "project_1";
    auto extract = [&](const std::string& archive) {
        if (!extractor.extract(bytes_of(archive), out)) std::exit(1);
    };
    // Interleaved rounds, so that a busy moment of the machine touches every variant alike.
    std::vector<double> floor, ours_stored, unzip_stored, ours_deflated, unzip_deflated;
    // With the default repeat each variant runs 3 x 15 = 45 times. All variants share `out`, which
    // median_seconds empties before each run and removes at the end.
    for (int round = 0; round < 3; ++round) {
        floor.push_back(median_seconds(repeat, out, [&] { write_faces(out, faces); }));
        ours_stored.push_back(median_seconds(repeat, out, [&] { extract(stored); }));
        unzip_stored.push_back(median_seconds(repeat, out, [&] { run_unzip(dir / "stored.zip", out); }));
        ours_deflated.push_back(median_seconds(repeat, out, [&] { extract(deflated); }));
        unzip_deflated.push_back(median_seconds(repeat, out, [&] { run_unzip(dir / "deflated.zip", out); }));
    }
    // Lowest of the three round medians: 9.1, 8.7 and 9.4 give 8.7, so a single slow round does
    // not count.
    auto best = [](std::vector<double> v) { return *std::min_element(v.begin(), v.end()); };
    double f = best(floor), s = best(ours_stored), us = best(unzip_stored), d = best(ours_deflated),
           ud = best(unzip_deflated);
    std::printf("faces: 6 x %d^2 JPEG, %.1f MB; stored archive %.1f MB, deflated %.1f MB\n", size, face_bytes / 1e6,
                stored.size() / 1e6, deflated.size() / 1e6);
    std::printf("write six files (floor)   %8.2f ms\n", f * 1e3);
    std::printf("extract stored            %8.2f ms  (target <= 1.5x floor, <= 0.5x unzip)\n", s * 1e3);
    std::printf("unzip -o -q stored        %8.2f ms\n", us * 1e3);
    std::printf("extract deflated          %8.2f ms  (target <= 0.9x unzip)\n", d * 1e3);
    std::printf("unzip -o -q deflated      %8.2f ms\n", ud * 1e3);
    // With 5 ms for the floor, 6 ms for a stored extract and 15 ms for unzip, the first two
    // figures are 1.20 and 0.40.
    std::printf("BENCH extract ratio=%.2f vs_unzip=%.2f deflated_vs_unzip=%.2f\n", s / f, s / us, d / ud);
    return 0;
}
