// A writer killed at any moment leaves every metadata file whole: a child process appends and
// prunes in a loop and is killed with SIGKILL again and again; after each kill every app file
// must parse and its counts must agree with its entries.

#include "StoreFixture.h"

#include <chrono>
#include <csignal>
#include <random>
#include <set>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace store_test;
using app::file_type;
using Clock = std::chrono::steady_clock;

constexpr file_type app_files[] = { file_type::users_application_project_meta, file_type::application_sample,
                                    file_type::shared_with };

using storeCrashSafety = StoreTest;

// One step of the writer: append a project, add a view to one, remove a view, or prune.
void churn_step(app::MetaDataManager& store, file_type type, const std::string& tag, std::mt19937& rng) {
    const std::vector<app::MetaDataNode> nodes = store.load_xml_data(type).value_or(std::vector<app::MetaDataNode> {});
    if (nodes.size() > 6) {
        store.remove_project_from_xml(*nodes.front().get_project_id(), type);
        return;
    }
    const unsigned action = nodes.empty() ? 0 : rng() % 3;
    if (action == 0) {
        Views views;
        for (unsigned i = 0, n = rng() % 4; i < n; ++i) views.push_back({ "View " + std::to_string(i), std::to_string(i) });
        store.append_new_meta_data(node(tag, "Project " + tag, static_cast<int>(views.size()), views), type);
        return;
    }
    const app::MetaDataNode& target = nodes[rng() % nodes.size()];
    if (action == 1) {
        store.append_meta_data_to_existing_project(
            node(*target.get_project_id(), "x", 1, { { "Added " + tag, tag } }, { tag }), type);
        return;
    }
    if (!target.get_views().empty())
        store.remove_view_from_xml(*target.get_project_id(), *target.get_views().front().view_id, type);
}

// Runs in the child until killed; never returns.
[[noreturn]] void churn(const std::string& root, unsigned seed) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlive a test run that stopped early
    const auto give_up = Clock::now() + std::chrono::seconds(10);
    app::MetaDataManager store(root);
    std::mt19937 rng(seed);
    for (unsigned step = 0; Clock::now() < give_up; ++step)
        churn_step(store, app_files[step % 3], std::to_string(seed) + "-" + std::to_string(step), rng);
    ::_exit(0);
}

// Empty when the file is whole and its counts agree with its entries; otherwise what is wrong.
std::string check_consistent(const fs::path& path, std::string& fingerprint) {
    pugi::xml_document document;
    if (!document.load_file(path.c_str())) return "does not parse: " + read_text(path);
    const pugi::xml_node root = document.child("Quorvel");
    if (!root) return "has no Quorvel";
    const std::vector<pugi::xml_node> counts(root.children("ProjectCount").begin(), root.children("ProjectCount").end());
    if (counts.size() != 1) return "has " + std::to_string(counts.size()) + " ProjectCount elements";
    std::size_t projects = 0;
    for (const pugi::xml_node& project : root.children("Project")) {
        ++projects;
        const std::size_t views = std::distance(project.children("View").begin(), project.children("View").end());
        if (project.child("ViewCount").text().as_llong(-1) != static_cast<long long>(views))
            return "project " + std::string(project.child_value("ProjectID")) + " has ViewCount " +
                   project.child_value("ViewCount") + " for " + std::to_string(views) + " views";
    }
    if (counts[0].text().as_llong(-1) != static_cast<long long>(projects))
        return "ProjectCount " + std::string(counts[0].text().get()) + " for " + std::to_string(projects) + " projects";
    fingerprint += outline(root);
    return "";
}

TEST_F(storeCrashSafety, KilledWritersLeaveEveryFileWholeAndCounted) {
    sign_in_user_42();
    for (const file_type type : app_files) store.init_app_meta_data(type);
    const fs::path files[] = { app_data_xml(), samples_app_xml(), shared_xml() };

    std::mt19937 rng(20261223);
    std::set<std::string> states;
    int kills = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    while (kills < 120 && Clock::now() < deadline) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) churn(root().string(), static_cast<unsigned>(kills));
        std::this_thread::sleep_for(std::chrono::microseconds(300 + rng() % 12000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ++kills;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer stopped by itself";

        std::string fingerprint;
        for (const fs::path& path : files) {
            const std::string fault = check_consistent(path, fingerprint);
            EXPECT_EQ(fault, "") << path << " after kill " << kills;
            if (!fault.empty()) return;
        }
        states.insert(fingerprint);
    }
    EXPECT_GE(kills, 20);
    EXPECT_GE(states.size(), static_cast<std::size_t>(kills / 3)) << "the writer made too little progress to prove much";
}

} // namespace
