// The app's metadata files: creation, reading, appending and removing, and files that cannot
// be read, which must be reported as absent and left on disk exactly as they were.

#include "StoreFixture.h"

#include <functional>

namespace {

using namespace store_test;
using app::file_type;

// Apart from the creation test, the tests here work on the samples file, whose path does not
// depend on a signed-in user, so they need no meta.xml.
constexpr file_type samples = file_type::application_sample;

class storeFiles : public StoreTest {
protected:
    void write_samples(const std::string& body) { write_text(samples_app_xml(), quorvel(body)); }
    // Comparing the element tree leaves indentation and an XML declaration out of the
    // expectations. Tests that need the exact bytes use read_text instead.
    std::string samples_outline() const { return outline_of_file(samples_app_xml()); }
};

// ---- Creation -----------------------------------------------------------------------------

TEST_F(storeFiles, InitCreatesAnEmptyFileOnceForEveryAppFile) {
    // The user's app file lies under user_42, so the user has to be known before the store is
    // asked to create it.
    sign_in_user_42();
    const std::pair<file_type, fs::path> files[] = {
        { file_type::users_application_project_meta, app_data_xml() },
        { file_type::application_sample, samples_app_xml() },
        { file_type::shared_with, shared_xml() },
    };
    for (const auto& [type, path] : files) {
        SCOPED_TRACE(path.string());
        fs::remove(path);
        store.init_app_meta_data(type);
        EXPECT_EQ(outline_of_file(path), "Quorvel[ProjectCount=0]");

        // The second init finds a file that no parser would accept and must still keep it: that
        // the file exists is enough, and its content is no reason to start over.
        write_text(path, "kept as it is, even unparsable");
        store.init_app_meta_data(type);
        EXPECT_EQ(read_text(path), "kept as it is, even unparsable");
    }
}

// ---- Appending ----------------------------------------------------------------------------

TEST_F(storeFiles, AppendNewWritesTheWholeProjectInOrder) {
    store.init_app_meta_data(samples);
    // The node claims 3 views but holds two. ViewCount is written as the node gives it and is not
    // derived from the View entries.
    store.append_new_meta_data(node("17", "Hall", 3, { { "North", "1" }, { "South", "2" } }), samples);
    EXPECT_EQ(samples_outline(), "Quorvel[ProjectCount=1,"
                                 "Project[ProjectName=Hall,ProjectID=17,ViewCount=3,"
                                 "View[ViewName=North,ViewID=1],View[ViewName=South,ViewID=2]]]");

    // The name contains markup characters, so it has to be escaped on writing and come back
    // unchanged both through pugixml and through the store's own loader. The second project goes
    // after the first, and ProjectCount rises from 1 to 2.
    store.append_new_meta_data(node("AB12CD", "Shared <&> \"quoted\"", 1), samples);
    EXPECT_EQ(samples_outline(), "Quorvel[ProjectCount=2,"
                                 "Project[ProjectName=Hall,ProjectID=17,ViewCount=3,"
                                 "View[ViewName=North,ViewID=1],View[ViewName=South,ViewID=2]],"
                                 "Project[ProjectName=Shared <&> \"quoted\",ProjectID=AB12CD,ViewCount=1]]");
    const auto loaded = store.load_xml_data(samples);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(ids_of(*loaded), "17,AB12CD");
    EXPECT_EQ((*loaded)[1].get_project_name(), "Shared <&> \"quoted\"");
}

TEST_F(storeFiles, AppendNewToAMissingFileDoesNothingSilently) {
    // Appending a new project does not create the file, so init_app_meta_data has to come first.
    // On a missing file this call stays silent, while appending to an existing project and both
    // removals log one line.
    engine::LogCapture capture;
    store.append_new_meta_data(node("17", "Hall", 1), samples);
    EXPECT_FALSE(fs::exists(samples_app_xml()));
    EXPECT_TRUE(capture.lines().empty());
}

TEST_F(storeFiles, AppendNewRefusesANodeWithoutIdNameOrCount) {
    store.init_app_meta_data(samples);
    // A view count of -1 stands for no count. The other node is built by hand because the node
    // helper sets an id in every case.
    app::MetaDataNode no_count = node("17", "Hall", -1);
    app::MetaDataNode no_id;
    no_id.set_project_name("Hall");
    no_id.set_view_count(1);
    for (const app::MetaDataNode& bad : { no_count, no_id }) {
        // A capture for each node ties the one expected log line to that refusal, and the outline
        // shows that not even ProjectCount was raised.
        engine::LogCapture capture;
        store.append_new_meta_data(bad, samples);
        EXPECT_EQ(samples_outline(), "Quorvel[ProjectCount=0]");
        EXPECT_EQ(capture.lines().size(), 1u);
    }
}

TEST_F(storeFiles, AppendToExistingAddsOnlyTheNewViews) {
    write_samples("<ProjectCount>1</ProjectCount>" + project_xml("Hall", "17", "2", { { "a", "1" }, { "b", "2" } }));
    // The last argument of node flags view 3 as new. Views 1 and 2 are in the node as well but
    // unflagged, so they are not written a second time, and ViewCount goes from 2 to 3.
    store.append_meta_data_to_existing_project(
        node("17", "Hall", 3, { { "a", "1" }, { "b", "2" }, { "c", "3" } }, { "3" }), samples);
    EXPECT_EQ(samples_outline(), "Quorvel[ProjectCount=1,Project[ProjectName=Hall,ProjectID=17,ViewCount=3,"
                                 "View[ViewName=a,ViewID=1],View[ViewName=b,ViewID=2],View[ViewName=c,ViewID=3]]]");

    // Nothing marked new: the file is saved with the count unchanged.
    store.append_meta_data_to_existing_project(node("17", "Hall", 3, { { "d", "4" } }), samples);
    // View d is missing from the file, yet it is not written: the new flag decides, not a
    // comparison with the views already there.
    EXPECT_EQ(samples_outline(), "Quorvel[ProjectCount=1,Project[ProjectName=Hall,ProjectID=17,ViewCount=3,"
                                 "View[ViewName=a,ViewID=1],View[ViewName=b,ViewID=2],View[ViewName=c,ViewID=3]]]");
}

TEST_F(storeFiles, AppendToExistingGoesToTheLastEntryOfTheProject) {
    // Two entries share id 17. The view goes to the later one, and the earlier one keeps its count
    // of 0.
    write_samples("<ProjectCount>2</ProjectCount>" + project_xml("Old", "17", "0") + project_xml("New", "17", "0"));
    // The node's name x is not carried over: the project is found by id and keeps the name it has
    // in the file.
    store.append_meta_data_to_existing_project(node("17", "x", 1, { { "a", "1" } }, { "1" }), samples);
    EXPECT_EQ(samples_outline(), "Quorvel[ProjectCount=2,Project[ProjectName=Old,ProjectID=17,ViewCount=0],"
                                 "Project[ProjectName=New,ProjectID=17,ViewCount=1,View[ViewName=a,ViewID=1]]]");
}

TEST_F(storeFiles, AppendToAProjectThatIsNotThereChangesNothing) {
    // The second project has an empty ProjectID on purpose. A node without an id must not be
    // treated as one with an empty id, or its view would land in that entry.
    const std::string before =
        quorvel("<ProjectCount>2</ProjectCount>" + project_xml("Hall", "17", "0") + project_xml("Blank id", "", "0"));
    app::MetaDataNode without_id = node("x", "Other", 1, { { "a", "1" } }, { "1" });
    without_id.set_project_id(std::nullopt);
    for (const app::MetaDataNode& absent : { node("18", "Other", 1, { { "a", "1" } }, { "1" }), without_id }) {
        SCOPED_TRACE(absent.get_project_id().value_or("no id"));
        write_text(samples_app_xml(), before);
        engine::LogCapture capture;
        store.append_meta_data_to_existing_project(absent, samples);
        // The raw text is compared, so even saving the same elements with other whitespace would
        // fail the test.
        EXPECT_EQ(read_text(samples_app_xml()), before);
        EXPECT_EQ(capture.lines().size(), 1u);
    }
}

// ---- Removing -----------------------------------------------------------------------------

TEST_F(storeFiles, RemoveViewTakesTheLastMatchAndKeepsTheCountAtOrAboveZero) {
    struct Case {
        const char* what;
        std::string project;
        const char* view_id;
        std::string expected;
    };
    // With view 1 listed twice, a2 goes because it is the later match, and the count drops from 2
    // to 1. A count of 0 is held at 0 instead of becoming -1. The count "two" cannot be lowered,
    // so it is replaced by the number of views left after the removal, which is 1.
    const Case cases[] = {
        { "lowers the count", project_xml("H", "17", "2", { { "a", "1" }, { "b", "2" } }), "2",
          "Project[ProjectName=H,ProjectID=17,ViewCount=1,View[ViewName=a,ViewID=1]]" },
        { "count 0 stays 0", project_xml("H", "17", "0", { { "a", "1" } }), "1",
          "Project[ProjectName=H,ProjectID=17,ViewCount=0]" },
        { "listed twice, one remains", project_xml("H", "17", "2", { { "a", "1" }, { "a2", "1" } }), "1",
          "Project[ProjectName=H,ProjectID=17,ViewCount=1,View[ViewName=a,ViewID=1]]" },
        { "count that is no number is recounted", project_xml("H", "17", "two", { { "a", "1" }, { "b", "2" } }), "1",
          "Project[ProjectName=H,ProjectID=17,ViewCount=1,View[ViewName=b,ViewID=2]]" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_samples("<ProjectCount>1</ProjectCount>" + c.project);
        store.remove_view_from_xml("17", c.view_id, samples);
        EXPECT_EQ(samples_outline(), "Quorvel[ProjectCount=1," + c.expected + "]");
    }
}

TEST_F(storeFiles, RemoveProjectTakesTheLastMatchAndLowersTheCount) {
    // Id 2 occurs twice. One call removes one entry, the later "B again", and the count goes from
    // 3 to 2 while B stays.
    write_samples("<ProjectCount>3</ProjectCount>" + project_xml("A", "1", "0") + project_xml("B", "2", "0") +
                  project_xml("B again", "2", "0"));
    store.remove_project_from_xml("2", samples);
    EXPECT_EQ(samples_outline(), "Quorvel[ProjectCount=2,Project[ProjectName=A,ProjectID=1,ViewCount=0],"
                                 "Project[ProjectName=B,ProjectID=2,ViewCount=0]]");

    // A count already at 0 does not go negative; a count that is no number is recounted.
    write_samples("<ProjectCount>0</ProjectCount>" + project_xml("A", "1", "0"));
    store.remove_project_from_xml("1", samples);
    EXPECT_EQ(samples_outline(), "Quorvel[ProjectCount=0]");
    // Here "many" cannot be lowered by one. After A is removed one project is left, so the count
    // becomes 1.
    write_samples("<ProjectCount>many</ProjectCount>" + project_xml("A", "1", "0") + project_xml("B", "2", "0"));
    store.remove_project_from_xml("1", samples);
    EXPECT_EQ(samples_outline(), "Quorvel[ProjectCount=1,Project[ProjectName=B,ProjectID=2,ViewCount=0]]");
}

TEST_F(storeFiles, RemovalsOfUnknownEntriesLeaveTheFileUntouched) {
    // Project 18 does hold view 2 but has no ViewCount, and removing that view must then change
    // nothing, although the view could be found.
    const std::string before = quorvel("<ProjectCount>1</ProjectCount>" +
                                       project_xml("H", "17", "1", { { "a", "1" } }) +
                                       "<Project><ProjectName>No count</ProjectName><ProjectID>18</ProjectID>" +
                                       view_xml("b", "2") + "</Project>");
    // Ids are compared exactly, without trimming blanks, and only against ids: H is the name of
    // project 17 and matches nothing.
    const std::pair<const char*, std::function<void()>> removals[] = {
        { "unknown project", [&] { store.remove_project_from_xml("99", samples); } },
        { "id with a trailing blank", [&] { store.remove_project_from_xml("17 ", samples); } },
        { "a name is not an id", [&] { store.remove_project_from_xml("H", samples); } },
        { "unknown view", [&] { store.remove_view_from_xml("17", "9", samples); } },
        { "view of an unknown project", [&] { store.remove_view_from_xml("99", "1", samples); } },
        { "project without ViewCount", [&] { store.remove_view_from_xml("18", "2", samples); } },
    };
    for (const auto& [what, remove] : removals) {
        SCOPED_TRACE(what);
        write_text(samples_app_xml(), before);
        // The time is taken after the setup write and checked after the removal. It is there to
        // show a save with identical bytes, which the text comparison alone would miss.
        const auto written = fs::last_write_time(samples_app_xml());
        remove();
        EXPECT_EQ(read_text(samples_app_xml()), before);
        EXPECT_EQ(fs::last_write_time(samples_app_xml()), written);
    }
}

TEST_F(storeFiles, ProjectIdOutsideAProjectEntryNeverRemovesTheRoot) {
    // This ProjectID sits directly under Quorvel. Removing the parent of a matching id would here
    // delete the root and with it every project, so the match must count only inside a project
    // entry.
    const std::string before = quorvel("<ProjectCount>1</ProjectCount><ProjectID>17</ProjectID>" +
                                       project_xml("H", "1", "0"));
    write_text(samples_app_xml(), before);
    store.remove_project_from_xml("17", samples);
    EXPECT_EQ(read_text(samples_app_xml()), before);
}

// ---- Counts that are not numbers --------------------------------------------------------

TEST_F(storeFiles, AppendsRecountACountThatIsNoNumber) {
    // Neither count can be raised by one, so both are counted anew: A and the new B make
    // ProjectCount 2, and views a and b make A's ViewCount 2. B itself keeps the count of 1 from
    // its node although it has no views.
    write_samples("<ProjectCount>lots</ProjectCount>" + project_xml("A", "1", "x", { { "a", "1" } }));
    store.append_new_meta_data(node("2", "B", 1), samples);
    store.append_meta_data_to_existing_project(node("1", "A", 2, { { "b", "2" } }, { "2" }), samples);
    EXPECT_EQ(samples_outline(), "Quorvel[ProjectCount=2,Project[ProjectName=A,ProjectID=1,ViewCount=2,"
                                 "View[ViewName=a,ViewID=1],View[ViewName=b,ViewID=2]],"
                                 "Project[ProjectName=B,ProjectID=2,ViewCount=1]]");
}

TEST_F(storeFiles, AppendToExistingAddsAMissingViewCount) {
    // The project has one view and no ViewCount. Adding b creates the element with the value 2,
    // and the outline expects it in its usual place, after ProjectID and before the views.
    write_samples("<ProjectCount>1</ProjectCount><Project><ProjectName>A</ProjectName><ProjectID>1</ProjectID>" +
                  view_xml("a", "1") + "</Project>");
    store.append_meta_data_to_existing_project(node("1", "A", 2, { { "b", "2" } }, { "2" }), samples);
    EXPECT_EQ(samples_outline(), "Quorvel[ProjectCount=1,Project[ProjectName=A,ProjectID=1,ViewCount=2,"
                                 "View[ViewName=a,ViewID=1],View[ViewName=b,ViewID=2]]]");
}

// ---- Reading ------------------------------------------------------------------------------

TEST_F(storeFiles, LoadKeepsCompleteProjectEntriesInFileOrder) {
    // Only entries with id, name and a numeric count are kept. Project 2 has no ViewCount, the
    // next has no id, and "2x" is not a number as a whole, so all three are skipped. The Item
    // entry is kept: neither the element's name nor the order of its children matters.
    write_samples("<UserID>4</UserID><ProjectCount>4</ProjectCount><!-- a comment -->" +
                  project_xml("A", "1", "2", { { "a", "1" } }) +
                  project_xml("No count", "2", "") +
                  "<Project><ProjectName>No id</ProjectName><ViewCount>1</ViewCount></Project>" +
                  project_xml("Bad count", "3", "2x") +
                  "<Item><ViewCount>0</ViewCount><ProjectID>4</ProjectID><ProjectName>Any name</ProjectName></Item>" +
                  "<Project><ProjectName>Nameless views</ProjectName><ProjectID>5</ProjectID>"
                  "<ViewCount>1</ViewCount><View><ViewID>9</ViewID></View></Project>");
    const auto nodes = store.load_xml_data(samples);
    ASSERT_TRUE(nodes);
    EXPECT_EQ(ids_of(*nodes), "1,4,5");
    // The count is reported as the file states it, 2, although only one view is listed.
    EXPECT_EQ((*nodes)[0].get_view_count(), 2);
    ASSERT_EQ((*nodes)[2].get_views().size(), 1u);
    // A view without a ViewName is still kept, and its name becomes the text "null".
    EXPECT_EQ((*nodes)[2].get_views()[0].view_name, "null");
    EXPECT_EQ((*nodes)[2].get_views()[0].view_id, "9");
}

TEST_F(storeFiles, EmptyFileIsAnEmptyListNotAnAbsentOne) {
    store.init_app_meta_data(samples);
    const auto nodes = store.load_xml_data(samples);
    // The difference between an empty list and no list is what the comparisons rest on: an empty
    // server list withdraws every sample, an unreadable one withdraws none.
    ASSERT_TRUE(nodes.has_value());
    EXPECT_TRUE(nodes->empty());
    const auto ids = store.load_project_ids(samples);
    ASSERT_TRUE(ids.has_value());
    EXPECT_TRUE(ids->empty());
}

TEST_F(storeFiles, ProjectIdsInDocumentOrderWithDuplicates) {
    // Project B has no ViewCount, so load_xml_data would skip it, but load_project_ids still lists
    // its id. Duplicates are kept too, which gives 3, 1, 3.
    write_samples(project_xml("A", "3", "0") + project_xml("B", "1", "") + project_xml("C", "3", "0"));
    EXPECT_EQ(store.load_project_ids(samples), (std::vector<std::string> { "3", "1", "3" }));
}

TEST_F(storeFiles, QuorvelMayStandBelowTheDocumentElement) {
    // The document element is answer, not Quorvel, so the loader has to look for the Quorvel
    // element further down.
    write_text(samples_app_xml(), "<?xml version=\"1.0\"?><answer>" + quorvel(project_xml("A", "1", "0")) + "</answer>");
    const auto nodes = store.load_xml_data(samples);
    ASSERT_TRUE(nodes);
    EXPECT_EQ(ids_of(*nodes), "1");
}

// ---- Files that cannot be read -----------------------------------------------------------

struct BadFile {
    const char* what;
    std::optional<std::string> content; // absent: no file at all
};

// The first 40 characters of the truncated file end with a lone "<": 9 for the opening Quorvel
// tag, 30 for the ProjectCount element and 1 of the first Project tag. The last entry is
// well-formed XML with a ProjectID in it, yet Quorvel is only an attribute there, and that does
// not count.
const BadFile bad_files[] = {
    { "missing", std::nullopt },
    { "empty", std::string() },
    { "blank", std::string("  \n") },
    { "not XML", std::string("Internal Server Error") },
    { "truncated", quorvel("<ProjectCount>1</ProjectCount>" + project_xml("A", "1", "0")).substr(0, 40) },
    { "error page without Quorvel", std::string("<html><body><h1>502 Bad Gateway</h1></body></html>") },
    { "Quorvel as an attribute only", std::string("<root Quorvel=\"1\"><ProjectID>1</ProjectID></root>") },
};

TEST_F(storeFiles, UnreadableFilesAreAbsentWithOneLogLine) {
    for (const BadFile& bad : bad_files) {
        SCOPED_TRACE(bad.what);
        // Removing the file first clears what the previous case wrote, so that the missing case
        // really has no file.
        fs::remove(samples_app_xml());
        if (bad.content) write_text(samples_app_xml(), *bad.content);
        {
            // The inner block ends this capture before the next one starts, so each loader's log
            // lines are counted on their own.
            engine::LogCapture capture;
            EXPECT_EQ(store.load_xml_data(samples), std::nullopt);
            EXPECT_EQ(capture.lines().size(), 1u);
            // The log line must name the file concerned. The check for lines comes first because a
            // failed EXPECT does not stop the test, and indexing an empty list would be undefined
            // behaviour.
            if (!capture.lines().empty()) { EXPECT_NE(capture.lines()[0].find(samples_app_xml().string()), std::string::npos); }
        }
        engine::LogCapture capture;
        EXPECT_EQ(store.load_project_ids(samples), std::nullopt);
        EXPECT_EQ(capture.lines().size(), 1u);
    }
}

TEST_F(storeFiles, ChangesToUnreadableFilesLeaveThemAsTheyWere) {
    // The labels are more than trace text: the loop below compares them with "init" and "append
    // new" to pick the skipped and the silent cases, so renaming one means changing those
    // comparisons.
    const std::pair<const char*, std::function<void()>> changes[] = {
        { "append new", [&] { store.append_new_meta_data(node("2", "B", 1), samples); } },
        { "append to existing", [&] {
             store.append_meta_data_to_existing_project(node("1", "A", 1, { { "a", "1" } }, { "1" }), samples);
         } },
        { "remove project", [&] { store.remove_project_from_xml("1", samples); } },
        { "remove view", [&] { store.remove_view_from_xml("1", "1", samples); } },
        { "init", [&] { store.init_app_meta_data(samples); } },
    };
    for (const BadFile& bad : bad_files) {
        for (const auto& [what, change] : changes) {
            if (!bad.content && std::string(what) == "init") continue; // init is meant to create it
            SCOPED_TRACE(std::string(bad.what) + ", " + what);
            fs::remove(samples_app_xml());
            if (bad.content) write_text(samples_app_xml(), *bad.content);
            engine::LogCapture capture;
            change();
            EXPECT_EQ(fs::exists(samples_app_xml()), bad.content.has_value());
            if (bad.content) { EXPECT_EQ(read_text(samples_app_xml()), *bad.content); }
            // Init says nothing about an unreadable file that exists, and appending a new project
            // says nothing about a missing one. Every other pair has to log exactly one line.
            const bool silent = std::string(what) == "init" || (!bad.content && std::string(what) == "append new");
            EXPECT_EQ(capture.lines().size(), silent ? 0u : 1u);
        }
    }
}

} // namespace
