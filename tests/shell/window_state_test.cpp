// The window's remembered size (run under Xvfb): what a saved file means,
// and that the page area, not the window with its title bar, gets the size.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "shell/gtk/window_state.hpp"

namespace stowage::shell {
namespace {

// The cases below read 960×680 as the default size and reject 700×500 as too small, in line with
// the 800×560 that open_window uses as the minimum size.
constexpr WindowConfig kConfig{"Cubbyhold", 960, 680, 800, 560};

TEST(ParseWindowState, FallsBackToTheDefaultsOnAnythingUnusable) {
    struct Case {
        const char* text;
        int width, height;
        bool maximized;
    };
    // Size and maximized are judged separately: width=wide loses the size but keeps
    // maximized=true, while maximized=perhaps reads as false but keeps 1200×900. A width with no
    // height, a negative or huge width, or a missing [window] group all fall back to the defaults.
    const Case cases[] = {
        {"", 960, 680, false},
        {"not a key file at all \x01", 960, 680, false},
        {"[window]\nwidth=1200\nheight=900\nmaximized=true\n", 1200, 900, true},
        {"[window]\nwidth=1200\nheight=900\n", 1200, 900, false},
        {"[window]\nwidth=1200\nheight=900\nmaximized=perhaps\n", 1200, 900, false},
        {"[window]\nwidth=1200\n", 960, 680, false},
        {"[window]\nwidth=-5\nheight=900\n", 960, 680, false},
        {"[window]\nwidth=700\nheight=500\n", 960, 680, false},
        {"[window]\nwidth=99999999\nheight=900\n", 960, 680, false},
        {"[window]\nwidth=wide\nheight=900\nmaximized=true\n", 960, 680, true},
        {"[other]\nwidth=1200\nheight=900\n", 960, 680, false},
    };
    for (const Case& c : cases) {
        const WindowState state = parse_window_state(c.text, kConfig);
        EXPECT_EQ(state.width, c.width) << c.text;
        EXPECT_EQ(state.height, c.height) << c.text;
        EXPECT_EQ(state.maximized, c.maximized) << c.text;
    }
}

class WindowStateTest : public ::testing::Test {
protected:
    // XDG_STATE_HOME is pointed at a folder named after this process, so keep_window_state writes
    // there; it is emptied first in case a run with the same pid left files behind.
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check());
        state_home_ = std::filesystem::temp_directory_path() / ("stowage-state-" + std::to_string(::getpid()));
        std::filesystem::remove_all(state_home_);
        ::setenv("XDG_STATE_HOME", state_home_.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(state_home_); }

    // The location where keep_window_state stores the state under XDG_STATE_HOME, which the test
    // reads and overwrites directly.
    std::filesystem::path file() const { return state_home_ / "app.cubbyhold.Cubbyhold" / "window.ini"; }

    // A window that draws its own title bar, around a stand-in for the web
    // view with the view's minimum size; returns the stand-in's size once shown.
    static std::pair<int, int> open_window(GtkWindow** out) {
        GtkWindow* window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_titlebar(window, gtk_header_bar_new());
        GtkWidget* page = gtk_drawing_area_new();
        gtk_widget_set_size_request(page, kConfig.min_width, kConfig.min_height);
        gtk_window_set_child(window, page);
        keep_window_state(window, page, kConfig);
        gtk_window_present(window);
        // Blocking iterations for up to 10 seconds, until the drawing area has been given a width
        // at all.
        const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
        while (gtk_widget_get_width(page) == 0 && g_get_monotonic_time() < deadline)
            g_main_context_iteration(nullptr, TRUE);
        // Let a first allocation settle.
        for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
        *out = window;
        // The drawing area's size, not the window's, so the header bar's height is not part of
        // what is compared.
        return {gtk_widget_get_width(page), gtk_widget_get_height(page)};
    }

    std::filesystem::path state_home_;
};

TEST_F(WindowStateTest, PageAreaGetsTheSizeAndIsSavedOnClose) {
    GtkWindow* window = nullptr;
    EXPECT_EQ(open_window(&window), std::make_pair(960, 680)) << "first start, no file";
    // The file is read right after close with no main-loop iteration in between, so this passes
    // only if the state is written during the close call itself.
    gtk_window_close(window);
    std::ifstream saved(file());
    const std::string text{std::istreambuf_iterator<char>(saved), {}};
    EXPECT_EQ(parse_window_state(text, kConfig).width, 960) << text;
    EXPECT_EQ(parse_window_state(text, kConfig).height, 680) << text;
    EXPECT_NE(text.find("maximized=false"), std::string::npos) << text;

    // A hand-written file must be taken as the page area's size on the next start.
    std::ofstream(file()) << "[window]\nwidth=1100\nheight=720\nmaximized=false\n";
    EXPECT_EQ(open_window(&window), std::make_pair(1100, 720)) << "the saved page area";
    gtk_window_close(window);

    // Bytes that are not a key file must leave the defaults in place.
    std::ofstream(file()) << "\xff\xfe garbage";
    EXPECT_EQ(open_window(&window), std::make_pair(960, 680)) << "a broken file";
    gtk_window_close(window);
}

}  // namespace
}  // namespace stowage::shell
