// Finding work by comparing a server file with the matching app file: new projects and
// samples, withdrawn samples and withdrawn sample views; and never finding work in a file
// that cannot be read.

#include "StoreFixture.h"

namespace {

using namespace store_test;

// Both helpers replace a whole file, so a test can call them again to change one side while the
// other stays as it was.
class storeComparisons : public StoreTest {
protected:
    void server_samples(const std::string& body) { write_text(samples_xml(), quorvel(body)); }
    void device_samples(const std::string& body) { write_text(samples_app_xml(), quorvel(body)); }
};

TEST_F(storeComparisons, NewProjectsAreThoseOfMetaXmlMissingOnTheDevice) {
    // Signing in matters here even though the test is about projects: meta.xml is both the
    // server's project list and the file that names user 42, whose folder holds the app file
    // written next.
    sign_in_user_42(project_xml("One", "1", "1") + project_xml("Two", "2", "1") + project_xml("Three", "3", "2"));
    // Id 2 is on both sides under different names and must not be reported, which leaves 1 and 3,
    // in the order of meta.xml.
    write_text(app_data_xml(), quorvel("<ProjectCount>1</ProjectCount>" + project_xml("Renamed two", "2", "1")));
    const auto fresh = store.get_new_projects_from_meta();
    EXPECT_EQ(ids_of(fresh), "1,3");
    ASSERT_EQ(fresh.size(), 2u);
    // The returned node carries the server's data, here the ViewCount of 2 that meta.xml gives
    // project 3.
    EXPECT_EQ(fresh[1].get_view_count(), 2);

    // The same three ids in another order, with other names and counts, give an empty result, so
    // the id alone decides.
    write_text(app_data_xml(), quorvel(project_xml("a", "3", "0") + project_xml("b", "1", "0") +
                                       project_xml("c", "2", "0")));
    EXPECT_TRUE(store.get_new_projects_from_meta().empty()) << "same ids, other names: nothing new";
}

TEST_F(storeComparisons, NewSamplesAreThoseOfSamplesXmlMissingOnTheDevice) {
    server_samples(project_xml("A", "10", "1") + project_xml("B", "11", "1") + project_xml("C", "12", "1"));
    // Id 9 exists only on the device. It must not leak into the new samples, as the comparison
    // runs one way.
    device_samples(project_xml("B", "11", "1") + project_xml("Gone", "9", "1"));
    EXPECT_EQ(ids_of(store.get_new_samples_from_meta()), "10,12");
}

TEST_F(storeComparisons, WithdrawnSamplesAreThoseTheServerNoLongerLists) {
    server_samples(project_xml("B", "2", "1"));
    device_samples(project_xml("C", "3", "1") + project_xml("B", "2", "1") + project_xml("A", "1", "1"));
    // The ids follow the order of the app file, not numeric order: 3, 2, 1 loses the still listed
    // 2 and gives 3, 1.
    EXPECT_EQ(store.get_deprecated_sample_project_ids(), (std::vector<std::string> { "3", "1" }));
}

TEST_F(storeComparisons, WithdrawnViewsOfSamplesTheServerStillLists) {
    server_samples(project_xml("Kept", "1", "2", { { "a", "1" }, { "B renamed", "2" } }) +
                   project_xml("Same", "2", "1", { { "x", "1" } }));
    // View 1 matches in id and name and stays. View 2 differs in name and view 3 is absent from
    // the server, so both are dropped. Project 2 is identical and yields no node, and project 3,
    // withdrawn as a whole, is left to get_deprecated_sample_project_ids.
    device_samples(project_xml("Kept", "1", "3", { { "a", "1" }, { "b", "2" }, { "c", "3" } }) +
                   project_xml("Same", "2", "1", { { "x", "1" } }) +
                   project_xml("Withdrawn whole", "3", "1", { { "y", "1" } }));
    const auto dropped = store.get_deprecated_sample_views();
    ASSERT_EQ(dropped.size(), 1u);
    const app::MetaDataNode& node = dropped[0];
    EXPECT_EQ(node.get_project_id(), "1");
    // The node is only a carrier for the project id and the dropped views: the name stays absent
    // and the count stays at -1, meaning no count.
    EXPECT_EQ(node.get_project_name(), std::nullopt);
    EXPECT_EQ(node.get_view_count(), -1);
    ASSERT_EQ(node.get_views().size(), 2u);
    EXPECT_EQ(node.get_views()[0].view_id, "2") << "a renamed view counts as withdrawn";
    EXPECT_EQ(node.get_views()[0].view_name, "b");
    EXPECT_EQ(node.get_views()[1].view_id, "3");
}

// An unreadable server answer (an error page saved as the file) or app file must never make
// the device's projects look new or withdrawn.
TEST_F(storeComparisons, AnUnreadableFileOnEitherSideFindsNothing) {
    const std::string good = project_xml("A", "1", "1", { { "a", "1" } }) + project_xml("B", "2", "1", { { "b", "1" } });
    sign_in_user_42(good);
    ASSERT_EQ(store.get_user_folder(), "user_42"); // known from now on, whatever meta.xml holds
    const std::optional<std::string> bad_contents[] = {
        std::nullopt, std::string(""), std::string("<html><body>Error</body></html>"), std::string("<Quorvel><Proj"),
    };
    for (const auto& bad : bad_contents) {
        // Only one side is broken at a time. Read as an empty list, a broken server file would
        // make the whole device look withdrawn, and a broken app file would make every server
        // entry look new.
        for (const bool server_side : { true, false }) {
            SCOPED_TRACE(std::string(server_side ? "server" : "device") + " files: " + bad.value_or("missing"));
            // All four files are written afresh in each round, because the round before left two
            // of them damaged or removed.
            sign_in_user_42(good);
            write_text(app_data_xml(), quorvel(good));
            server_samples(good);
            device_samples(good);
            const std::vector<fs::path> broken = server_side ? std::vector { meta_xml(), samples_xml() }
                                                             : std::vector { app_data_xml(), samples_app_xml() };
            for (const fs::path& path : broken) {
                fs::remove(path);
                if (bad) write_text(path, *bad);
            }
            EXPECT_TRUE(store.get_new_projects_from_meta().empty());
            EXPECT_TRUE(store.get_new_samples_from_meta().empty());
            EXPECT_TRUE(store.get_deprecated_sample_project_ids().empty());
            EXPECT_TRUE(store.get_deprecated_sample_views().empty());
            // Comparing must not repair anything either: a missing file stays missing and a
            // damaged one keeps its exact bytes.
            for (const fs::path& path : broken) {
                EXPECT_EQ(fs::exists(path), bad.has_value());
                if (bad) { EXPECT_EQ(read_text(path), *bad); }
            }
        }
    }
}

TEST_F(storeComparisons, AnEmptyServerListWithdrawsEverySample) {
    // The counterpart of the test above: a readable, empty answer is a real withdrawal.
    server_samples("<ProjectCount>0</ProjectCount>");
    device_samples(project_xml("A", "1", "1") + project_xml("B", "2", "1"));
    EXPECT_EQ(store.get_deprecated_sample_project_ids(), (std::vector<std::string> { "1", "2" }));
}

} // namespace
