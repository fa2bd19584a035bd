// Writing view archives into a project folder: only whole views land, unsafe entries never do.

#include "app/sync/ArchiveExtractor.h"
#include "engine/core/testing.h"
#include "tests/sync/TreeSnapshot.h"
#include "tests/sync/ZipBuilder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace app {
namespace {

namespace fs = std::filesystem;
using testing::ZipItem;
using Tree = std::map<std::string, std::string>;

// The tree a complete view archive of VIEW_<id> leaves below the sandbox's project folder.
Tree view_tree(const std::string& id, const std::string& tag = "") {
    // The comparison with a snapshot is exact, so the parent folders are listed too. A folder's
    // key ends in a slash and maps to empty text; a file's key has no slash at the end and maps to
    // its content.
    Tree tree { { "data/", "" }, { "data/samples/", "" }, { "data/samples/project_1/", "" },
                { "data/samples/project_1/VIEW_" + id + "/", "" } };
    for (int face = 0; face < 6; ++face)
        tree["data/samples/project_1/VIEW_" + id + "/face" + std::to_string(face) + ".jpg"] =
            testing::face_content(id, face, tag);
    return tree;
}

// What a refused archive leaves: just the folder the Sandbox constructor makes.
Tree nothing_installed() { return { { "data/", "" } }; }

// Puts `more` behind `items`, and so later in the archive: an added VIEW_4/face0.jpg is the second
// entry of that name, not the first.
std::vector<ZipItem> with(std::vector<ZipItem> items, std::vector<ZipItem> more) {
    items.insert(items.end(), more.begin(), more.end());
    return items;
}

// A temporary folder removed with the object. The paths are built from one another, so the members
// must stay declared in this order. Only `data` is created up front; staging and project folders
// appear when an extraction or a test makes them.
struct Sandbox {
    fs::path dir { engine::testing::make_temp_dir("ombrelux-extract") };
    fs::path data { dir / "data" };
    fs::path staging { data / ".sync-staging" };
    fs::path project { data / "samples" / "project_1" };
    Sandbox() { fs::create_directories(data); }
    ~Sandbox() { fs::remove_all(dir); }
    // Everything in the sandbox except the staging folders.
    Tree tree() const {
        // Taken from `dir` rather than `data`, so a file that escapes the data folder by one level
        // still shows up as an unexpected key.
        Tree all = testing::snapshot(dir);
        std::erase_if(all, [](const auto& item) { return item.first.starts_with("data/.sync-staging/"); });
        return all;
    }
    // Files (not folders) an extraction left in staging.
    std::vector<std::string> staged_files() const {
        // Folders are let through because the extractor is usually still alive when this is asked,
        // and it may keep a working folder until its destructor runs.
        std::vector<std::string> files;
        for (const auto& [path, content] : testing::snapshot(staging))
            if (!path.ends_with('/')) files.push_back(path);
        return files;
    }
};

// One row of the table. `name` becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores.
struct Case {
    const char* name;
    std::string archive;
    ExtractLimits limits;
    bool succeeds;
    Tree expected;
};

// Needs an archive with stored entries, because the search is for the face's plain text. The
// parameter is a copy, so the caller's archive stays intact for the other cases.
std::string corrupt_face(std::string archive) {
    // Flip bytes inside the stored content of a face: the CRC check fails while reading.
    auto at = archive.find("view 4 face 3");
    // XOR with a non-zero value is sure to change the byte while the length stays the same, so
    // sizes and offsets in the archive still agree.
    archive[at + 100] ^= 0x55;
    return archive;
}

// The counterpart for compressed entries, where the face's text cannot be searched for and the
// entry name serves as the landmark instead.
std::string corrupt_deflated_face(std::string archive) {
    // The first copy of the name is in the local header; the compressed data follows it.
    std::string name = "VIEW_4/face3.jpg";
    // The name is 16 characters long, so this lands 24 bytes after its start: the ninth byte of
    // the compressed data, as long as the local header carries no extra field.
    auto at = archive.find(name) + name.size() + 8;
    archive[at] ^= 0x55;
    return archive;
}

// Builds the table. Cases that expect success with odd entries show that such an entry is passed
// over while the view beside it still installs; damage, duplicates and exceeded limits refuse the
// archive as a whole.
std::vector<Case> cases() {
    std::string valid = testing::build_zip(testing::view_items("4"));
    // The limits are inclusive. A view archive has seven entries, the folder and six faces, so 7
    // passes and 6 fails; six times the size of a face passes and one byte less fails.
    // ContentLongerThanStated allows two bytes beyond the faces: the stated size of 2 would fit,
    // the ten real bytes do not, so trusting the stated size would let it through.
    return {
        { "StoredView", valid, {}, true, view_tree("4") },
        { "DeflatedView", testing::build_zip(testing::view_items("4", "", true)), {}, true, view_tree("4") },
        { "NotAZip", "<html>502 Bad Gateway</html>", {}, false, nothing_installed() },
        { "Empty", "", {}, false, nothing_installed() },
        { "Truncated", valid.substr(0, valid.size() / 2), {}, false, nothing_installed() },
        { "TruncatedCentralDirectory", valid.substr(0, valid.size() - 30), {}, false, nothing_installed() },
        { "CorruptEntry", corrupt_face(valid), {}, false, nothing_installed() },
        { "CorruptDeflatedEntry", corrupt_deflated_face(testing::build_zip(testing::view_items("4", "", true))), {}, false,
          nothing_installed() },
        { "TraversalNamesLeftOut",
          testing::build_zip(with(testing::view_items("4"),
                                  { { .name = "../evil.jpg", .content = "x" },
                                    { .name = "/tmp/abs.jpg", .content = "x" },
                                    { .name = "VIEW_4/../../evil.jpg", .content = "x" },
                                    { .name = "VIEW_4\\..\\..\\evil.jpg", .content = "x" },
                                    { .name = "C:/evil.jpg", .content = "x" },
                                    { .name = "VIEW_4/./face0.jpg", .content = "x" },
                                    { .name = "VIEW_4//face1.jpg", .content = "x" },
                                    { .name = "VIEW_4/face\n2.jpg", .content = "x" } })),
          {}, true, view_tree("4") },
        { "SymlinkNotCreated",
          testing::build_zip(with(testing::view_items("4"),
                                  { { .name = "VIEW_4/face6.jpg", .content = "/etc/passwd", .unix_mode = 0120777 } })),
          {}, true, view_tree("4") },
        { "TooManyBytes", valid, { .max_bytes = 6 * testing::face_content("4", 0).size() - 1, .max_entries = 64 }, false,
          nothing_installed() },
        { "TooManyEntries", valid, { .max_bytes = 1 << 30, .max_entries = 6 }, false, nothing_installed() },
        { "LimitsExactlyMet", valid, { .max_bytes = 6 * testing::face_content("4", 0).size(), .max_entries = 7 }, true,
          view_tree("4") },
        { "DuplicateNamesRefused",
          testing::build_zip(with(testing::view_items("4"), { { .name = "VIEW_4/face0.jpg", .content = "again" } })), {},
          false, nothing_installed() },
        { "ContentLongerThanStated",
          testing::build_zip(with(testing::view_items("4"), { { .name = "VIEW_4/x", .content = "0123456789",
                                                                .stated_size = 2 } })),
          { .max_bytes = 6 * testing::face_content("4", 0).size() + 2, .max_entries = 64 }, false, nothing_installed() },
    };
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Failures then print the case's name instead of the raw bytes of the object.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class ExtractCase : public ::testing::TestWithParam<Case> {};

// Runs one row: extracts into a fresh sandbox, then compares the result, the whole tree and the
// staging folder with what the row expects.
TEST_P(ExtractCase, InstallsWholeViewsOrNothing) {
    const Case& c = GetParam();
    Sandbox box;
    engine::testing::TestEngine env;
    // Declared after the sandbox and so destroyed before it, while its staging folder still
    // exists.
    ArchiveExtractor extractor(box.staging, c.limits);
    auto result = extractor.extract(testing::as_bytes(c.archive), box.project);
    // error() may be read only when there is no value, hence the conditional in the message.
    EXPECT_EQ(result.has_value(), c.succeeds) << (result ? "" : result.error().message);
    if (result && c.succeeds) {
        EXPECT_EQ(*result, std::vector<std::string> { "VIEW_4" });
    }
    // On failure the project folder may exist but holds nothing of the archive.
    Tree tree = box.tree();
    // Erasing these two keys drops just the empty folders. A file or view folder below them has a
    // key of its own, which stays and fails the comparison.
    if (!c.succeeds) {
        tree.erase("data/samples/");
        tree.erase("data/samples/project_1/");
    }
    EXPECT_EQ(tree, c.expected);
    // The extractor is still alive here, so this checks the cleanup after each extraction and not
    // the one in its destructor.
    EXPECT_EQ(box.staged_files(), std::vector<std::string> {}) << "staging left behind";
}

// The last argument names each test after its row, as in
// Archives/ExtractCase.InstallsWholeViewsOrNothing/StoredView, so a single case can be picked with
// a filter.
INSTANTIATE_TEST_SUITE_P(Archives, ExtractCase, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Compares the full log, so an additional line or another order fails too: nine lines, made of the
// start, the skipped folder entry, six faces and the end.
TEST(ArchiveExtractor, LogsEachEntryAndSkipsDirectoryEntries) {
    Sandbox box;
    engine::testing::TestEngine env;
    engine::LogCapture log;
    ArchiveExtractor extractor(box.staging);
    ASSERT_TRUE(extractor.extract(testing::as_bytes(testing::build_zip(testing::view_items("4"))), box.project));
    std::vector<std::string> expected { "Extracting Views", "Skipping:VIEW_4/" };
    for (int face = 0; face < 6; ++face) expected.push_back("Current zipEntry: VIEW_4/face" + std::to_string(face) + ".jpg");
    expected.push_back("Done");
    EXPECT_EQ(log.lines(), expected);
}

// A plain-text reply in place of an archive must still close the log with "Done", as a successful
// run does.
TEST(ArchiveExtractor, BodyThatIsNoArchiveLogsErrorBetweenStartAndDone) {
    Sandbox box;
    engine::testing::TestEngine env;
    engine::LogCapture log;
    ArchiveExtractor extractor(box.staging);
    EXPECT_FALSE(extractor.extract(testing::as_bytes("Authentication Failure"), box.project));
    auto lines = log.lines();
    // An assertion, since the lines below index into the list.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Extracting Views");
    EXPECT_TRUE(lines[1].starts_with("ERROR:")) << lines[1];
    EXPECT_EQ(lines[2], "Done");
}

// A line break inside an entry name must not start a log line of its own, which could pass for a
// genuine message.
TEST(ArchiveExtractor, UnsafeNamesAreLoggedEscaped) {
    Sandbox box;
    engine::testing::TestEngine env;
    engine::LogCapture log;
    ArchiveExtractor extractor(box.staging);
    auto archive = testing::build_zip({ { .name = "../a\nforged line", .content = "x" } });
    // Succeeds although nothing is installed: an unsafe name skips its entry and does not fail the
    // archive.
    ASSERT_TRUE(extractor.extract(testing::as_bytes(archive), box.project));
    EXPECT_TRUE(log.contains("Skipping unsafe entry: ../a\\x0aforged line"));
    // contains() compares whole lines; the escaped line above ends in these same words and still
    // must not match.
    EXPECT_FALSE(log.contains("forged line"));
}

// Replacing is not merging: a file that only the old folder had must be gone afterwards, and the
// view next to it must be untouched.
TEST(ArchiveExtractor, ViewFetchedAgainReplacesTheOldFolderWhole) {
    Sandbox box;
    engine::testing::TestEngine env;
    ArchiveExtractor extractor(box.staging);
    ASSERT_TRUE(extractor.extract(testing::as_bytes(testing::build_zip(testing::view_items("4", "old"))), box.project));
    // No archive holds this file, so it survives only if new faces are written into the old
    // folder.
    testing::write_text(box.project / "VIEW_4" / "thumb.jpg", "stale");
    testing::write_text(box.project / "VIEW_5" / "face0.jpg", "neighbour");
    ASSERT_TRUE(extractor.extract(testing::as_bytes(testing::build_zip(testing::view_items("4", "new"))), box.project));
    Tree expected = view_tree("4", "new");
    expected["data/samples/project_1/VIEW_5/"] = "";
    expected["data/samples/project_1/VIEW_5/face0.jpg"] = "neighbour";
    EXPECT_EQ(box.tree(), expected);
    EXPECT_EQ(box.staged_files(), std::vector<std::string> {});
}

// A folder that cannot be moved: immutable where this process may set that (root on ext4 and
// the like), and without write permission, which stops an unprivileged process from moving a
// folder to another parent. Undone on destruction; `held()` is false when neither holds.
class UnmovableFolder {
public:
    // The mode is changed before the flag is set, because an immutable folder refuses a change of
    // mode.
    explicit UnmovableFolder(fs::path folder) : m_folder(std::move(folder)) {
        ::chmod(m_folder.c_str(), 0555);
        if (int fd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
            int flags = 0;
            // FS_IOC_SETFLAGS replaces the whole set of flags, so the present ones are read first
            // and one bit is added.
            if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags |= FS_IMMUTABLE_FL;
                // Stays false where the file system lacks these flags or the process lacks the
                // privilege; then the mode alone has to hold the folder.
                m_immutable = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
            }
            ::close(fd);
        }
    }
    // Undoes the steps in reverse, flag before mode. An immutable folder left behind could not be
    // removed by the sandbox.
    ~UnmovableFolder() {
        int fd = m_immutable ? ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        if (fd >= 0) {
            int flags = 0;
            if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            ::close(fd);
        }
        ::chmod(m_folder.c_str(), 0755);
    }
    // Root is not bound by permission bits, so for root only the flag counts.
    bool held() const { return m_immutable || ::geteuid() != 0; }

private:
    fs::path m_folder;
    // True only if this object set the flag, which tells the destructor whether there is one to
    // clear.
    bool m_immutable { false };
};

// An archive of two views where the second cannot be moved into place: the first, moved in
// already, is taken out again and what it replaced comes back.
TEST(ArchiveExtractor, ASecondItemThatCannotBeInstalledTakesTheFirstBackOut) {
    // Both ways back are covered: a new first view has to vanish, a replaced one has to return
    // with its old content.
    for (const bool first_existed : { false, true }) {
        SCOPED_TRACE(first_existed ? "the first view replaced an older one" : "the first view was new");
        Sandbox box;
        engine::testing::TestEngine env;
        ArchiveExtractor extractor(box.staging);
        if (first_existed) {
            ASSERT_TRUE(extractor.extract(testing::as_bytes(testing::build_zip(testing::view_items("4", "old"))), box.project));
        }
        ASSERT_TRUE(extractor.extract(testing::as_bytes(testing::build_zip(testing::view_items("5", "old"))), box.project));
        const Tree before = box.tree();
        // VIEW_5 already exists, so the new one can go in only after this folder is moved away.
        // Declared after `box`, it is released before the sandbox is deleted.
        UnmovableFolder stuck(box.project / "VIEW_5");
        if (!stuck.held()) {
            GTEST_SKIP() << "this file system cannot pin a folder in place for root";
        }

        // VIEW_4 comes first in the archive, so it is in place by the time VIEW_5 fails.
        auto result = extractor.extract(
            testing::as_bytes(testing::build_zip(with(testing::view_items("4", "new"), testing::view_items("5", "new")))),
            box.project);
        ASSERT_FALSE(result) << "the second view could not have been moved into place";
        EXPECT_NE(result.error().message.find("VIEW_5"), std::string::npos) << result.error().message;
        // This text would mean that undoing the first view had failed as well.
        EXPECT_EQ(result.error().message.find("cannot take back"), std::string::npos) << result.error().message;
        EXPECT_EQ(box.tree(), before) << "the first view stays as it was before the archive";
        EXPECT_EQ(box.staged_files(), std::vector<std::string> {}) << "staging left behind";
    }
}

// What an archive installed is handed over once for making durable; what cannot be opened for
// that is an error naming it, never a silent success.
TEST(ArchiveExtractor, InstalledItemsAreMadeDurableOnceAndAFailureNamesThePath) {
    Sandbox box;
    engine::testing::TestEngine env;
    ArchiveExtractor extractor(box.staging);
    ASSERT_TRUE(extractor.extract(testing::as_bytes(testing::build_zip(testing::view_items("4"))), box.project));
    // Taking the list also empties it, so it is kept here for both make_durable() calls.
    const std::vector<fs::path> installed = extractor.take_installed();
    EXPECT_EQ(installed, std::vector<fs::path> { box.project / "VIEW_4" });
    EXPECT_TRUE(extractor.take_installed().empty()) << "handed over once";
    EXPECT_TRUE(ArchiveExtractor::make_durable(installed));

    // A link put into the view from outside: followed it would lead out of the store.
    fs::create_symlink(box.project / "VIEW_4" / "face0.jpg", box.project / "VIEW_4" / "alias.jpg");
    // The link's target is a regular file of the same view, so the refusal must come from the link
    // itself and not from where it leads.
    auto refused = ArchiveExtractor::make_durable(installed);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("alias.jpg"), std::string::npos) << refused.error().message;
}

// One extractor serves several archives, and a failed one between them does not spoil the next.
// The inner block ends its life before staging is looked at.
TEST(ArchiveExtractor, StagingFolderGoesWithTheExtractor) {
    Sandbox box;
    engine::testing::TestEngine env;
    {
        ArchiveExtractor extractor(box.staging);
        ASSERT_TRUE(extractor.extract(testing::as_bytes(testing::build_zip(testing::view_items("4"))), box.project));
        EXPECT_FALSE(extractor.extract(testing::as_bytes("not a zip"), box.project));
        ASSERT_TRUE(extractor.extract(testing::as_bytes(testing::build_zip(testing::view_items("5"))), box.project));
    }
    // A snapshot does not list its own root, so this asks that nothing is left below staging.
    EXPECT_EQ(testing::snapshot(box.staging), Tree {});
    EXPECT_TRUE(fs::exists(box.project / "VIEW_4" / "face5.jpg"));
    EXPECT_TRUE(fs::exists(box.project / "VIEW_5" / "face5.jpg"));
}

TEST(ArchiveExtractor, ClearStagingRemovesWhatAnInterruptedRunLeft) {
    Sandbox box;
    engine::testing::TestEngine env;
    // Imitates a run that ended halfway: a working folder with a partly written view, which no
    // living extractor owns.
    testing::write_text(box.staging / "abc123" / "written" / "VIEW_4" / "face0.jpg", "half");
    ArchiveExtractor extractor(box.staging);
    extractor.clear_staging();
    EXPECT_FALSE(fs::exists(box.staging));
    // Clearing stops at the staging folder; the data folder around it stays.
    EXPECT_TRUE(fs::exists(box.data));
}

} // namespace
} // namespace app
