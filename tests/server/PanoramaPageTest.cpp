// The HTML panorama page: self-contained, and its renderer puts each face where the viewer does
// (checked by running the page's own script under node, when node is installed).
#include "PanoramaPage.h"
#include "TestService.h"

#include "Crypto.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <regex>

namespace {

TEST(PanoramaPage, EmbedsTheSixFacesInOrderAndLoadsNothingFromOutside) {
    ViewFaces view = fixture_view("hall", ".png");
    const std::string page = panorama_page("Lake <House>", "Deck & Dock", view);
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    std::size_t at = 0;
    for (int i = 0; i < 6; ++i) {
        // Each search starts at the previous hit, so a face that appears only before its
        // predecessor is not found and the test stops.
        const std::size_t found = page.find("data:image/png;base64," + base64(view.faces[static_cast<std::size_t>(i)]), at);
        ASSERT_NE(found, std::string::npos) << "face " << i;
        at = found;
    }
    EXPECT_NE(page.find("Lake &lt;House&gt; - Deck &amp; Dock"), std::string::npos);
    EXPECT_EQ(page.find("<House>"), std::string::npos);
    // Matches absolute and scheme-relative targets, with or without quotes; the embedded data:
    // images do not match.
    EXPECT_FALSE(std::regex_search(page, std::regex(R"((src|href)\s*=\s*["']?(https?:)?//)")));
    EXPECT_EQ(page.find("<script src"), std::string::npos);
    EXPECT_EQ(page.find("<link"), std::string::npos);
}

TEST(PanoramaPage, RendererPutsEachFaceWhereTheViewerDoes) {
#ifndef OMBRELUX_NODE
    GTEST_SKIP() << "node is not installed";
#else
    TempFolder temp;
    const auto file = temp.path() / "page.html";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // page before node reads it.
    std::ofstream(file) << panorama_page("Lake House", "Deck", fixture_view("deck"));
    const std::string command = std::string(OMBRELUX_NODE) + " " + OMBRELUX_PANORAMA_CHECK + " " + file.string();
    // This is a wait status, not an exit code, so a normal exit is checked before the code is
    // extracted.
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
#endif
}

} // namespace
