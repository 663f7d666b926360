// The window's context menu in a real WebKitGTK web view (run under Xvfb),
// opened by a right click through the X server as a user's mouse would.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <set>

// After the test framework: X11's macros (None, Bool) clash with its names.
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <gdk/x11/gdkx.h>

#include "shell/gtk/context_menu.hpp"

namespace stowage::shell {
namespace {

using Actions = std::set<WebKitContextMenuAction>;

Actions actions_of(WebKitContextMenu* menu) {
    Actions actions;
    for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next)
        actions.insert(webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(node->data)));
    return actions;
}

// What the engine offered and, when a menu was still to be shown, what it held.
struct Menu {
    bool asked = false;
    Actions offered;
    bool shown = false;
    Actions kept;
};

class ContextMenuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check());
        view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
        // Around the program's own handler: one sees the engine's menu, the
        // other what is left of it and keeps it from popping up.
        g_signal_connect(
            view_, "context-menu",
            G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, gpointer) -> gboolean {
                menu_.asked = true;
                menu_.offered = actions_of(menu);
                return FALSE;
            }),
            nullptr);
        limit_context_menu(view_);
        g_signal_connect(
            view_, "context-menu",
            G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, gpointer) -> gboolean {
                menu_.shown = true;
                menu_.kept = actions_of(menu);
                return TRUE;
            }),
            nullptr);
        g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                             if (event == WEBKIT_LOAD_FINISHED) loaded_ = true;
                         }),
                         nullptr);
        window_ = gtk_window_new();
        gtk_window_set_title(GTK_WINDOW(window_), "context menu test");
        gtk_window_set_default_size(GTK_WINDOW(window_), 400, 300);
        gtk_window_set_child(GTK_WINDOW(window_), GTK_WIDGET(view_));
        gtk_window_present(GTK_WINDOW(window_));
        // A click aimed at a window not yet on screen would land elsewhere.
        spin_until(
            [] { return gtk_widget_get_mapped(GTK_WIDGET(view_)) && gtk_widget_get_width(GTK_WIDGET(view_)) > 0; }, 30);
        ASSERT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(view_)));
    }

    static void load(const char* html) {
        loaded_ = false;
        webkit_web_view_load_html(view_, html, nullptr);
        spin_until([] { return loaded_; }, 30);
        ASSERT_TRUE(loaded_);
    }

    // Presses and releases the right button over the middle of the page, as a
    // mouse does, and waits for the engine to ask for its menu.
    static Menu right_click() {
        menu_ = {};
        using FakeButton = int (*)(Display*, unsigned, Bool, unsigned long);
        using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
        // libXtst ships with the desktop libraries; its headers are not needed for two functions.
        void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
        auto fake_button = xtst ? reinterpret_cast<FakeButton>(dlsym(xtst, "XTestFakeButtonEvent")) : nullptr;
        auto fake_motion = xtst ? reinterpret_cast<FakeMotion>(dlsym(xtst, "XTestFakeMotionEvent")) : nullptr;
        if (fake_button == nullptr || fake_motion == nullptr) {
            ADD_FAILURE() << "XTEST is not available";
            return menu_;
        }
        GtkWidget* page = GTK_WIDGET(view_);
        const graphene_point_t centre =
            GRAPHENE_POINT_INIT(gtk_widget_get_width(page) / 2.f, gtk_widget_get_height(page) / 2.f);
        graphene_point_t middle;
        if (!gtk_widget_compute_point(page, window_, &centre, &middle)) {
            ADD_FAILURE() << "the page is not inside the window";
            return menu_;
        }
        double dx = 0, dy = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(window_), &dx, &dy);
        Display* display = gdk_x11_display_get_xdisplay(gtk_widget_get_display(window_));
        const Window surface = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window_)));
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(display, surface, DefaultRootWindow(display), static_cast<int>(middle.x + dx),
                              static_cast<int>(middle.y + dy), &x, &y, &child);
        fake_motion(display, -1, x, y, CurrentTime);
        fake_button(display, 3, True, CurrentTime);
        fake_button(display, 3, False, CurrentTime);
        XFlush(display);
        spin_until([] { return menu_.asked; }, 10);
        return menu_;
    }

    static void spin_until(bool (*done)(), int seconds) {
        const gint64 deadline = g_get_monotonic_time() + seconds * G_USEC_PER_SEC;
        while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
    }

    static inline WebKitWebView* view_ = nullptr;
    static inline GtkWidget* window_ = nullptr;
    static inline bool loaded_ = false;
    static inline Menu menu_;
};

const Actions kEditing = {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
                          WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL};

TEST_F(ContextMenuTest, FieldsKeepOnlyTheEditingItems) {
    load("<textarea style='position:fixed;inset:0;width:100%;height:100%'>some text</textarea>");
    const Menu menu = right_click();
    ASSERT_TRUE(menu.asked) << "the right click opened no menu";
    ASSERT_TRUE(menu.shown);
    EXPECT_NE(menu.offered, menu.kept) << "the engine offered only editing items: nothing was left to trim";
    EXPECT_TRUE(menu.kept.contains(WEBKIT_CONTEXT_MENU_ACTION_PASTE));
    EXPECT_TRUE(menu.kept.contains(WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL));
    for (WebKitContextMenuAction action : menu.kept) EXPECT_TRUE(kEditing.contains(action)) << "kept action " << action;
}

TEST_F(ContextMenuTest, TheRestOfThePageShowsNoMenu) {
    load("<p style='font-size:40px'>物品清单 some words to point at</p>");
    const Menu menu = right_click();
    ASSERT_TRUE(menu.asked) << "the right click opened no menu";
    EXPECT_TRUE(menu.offered.contains(WEBKIT_CONTEXT_MENU_ACTION_RELOAD) ||
                menu.offered.contains(WEBKIT_CONTEXT_MENU_ACTION_GO_BACK))
        << "the engine's own page menu offers a way to leave the page";
    EXPECT_FALSE(menu.shown);
}

}  // namespace
}  // namespace stowage::shell
