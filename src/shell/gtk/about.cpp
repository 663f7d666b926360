/*
 * Adds the program's "about" action, and a title bar whose menu button opens it. The action builds
 * a modal dialog over the active window with the version, the licence in Chinese and the data
 * folder. The menu item names "app.about", so choosing it activates that action.
 */
#include "shell/gtk/about.hpp"

#include <string>

#include "core/startup.hpp"

namespace stowage::shell {
namespace {

constexpr const char* kTitle = "关于 Cubbyhold";
constexpr const char* kLicence = "GPL-3.0-or-later";

// `app` is the GtkApplication given as user data in add_about_action.
void show_about(GSimpleAction*, GVariant*, gpointer app) {
    const auto data_dir = app_data_dir();
    // When the data folder cannot be found, its error text is shown in its place.
    const std::string data_folder = data_dir ? data_dir->string() : data_dir.error();
    // GTK's own licence notice would follow the system's language; this one is
    // Chinese as the rest of the program.
    const std::string comments = std::string("记录家中物品的存放位置、数量、价格和保修\n\n许可证：") + kLicence +
                                 "（GNU 通用公共许可证第 3 版或更新版本）\n本程序不提供任何担保\n\n数据文件夹：" +
                                 data_folder;

    GtkWidget* dialog = gtk_about_dialog_new();
    auto* about = GTK_ABOUT_DIALOG(dialog);
    // Transient, modal and destroyed with its parent, so it stays over the window and goes away
    // with it.
    gtk_window_set_transient_for(GTK_WINDOW(dialog), gtk_application_get_active_window(GTK_APPLICATION(app)));
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    gtk_about_dialog_set_program_name(about, "Cubbyhold");
    gtk_about_dialog_set_logo_icon_name(about, kAppId);
    gtk_about_dialog_set_version(about, STOWAGE_VERSION);
    gtk_about_dialog_set_comments(about, comments.c_str());
    gtk_about_dialog_set_copyright(about, "© 2026 Cubbyhold 开发者");
    // Last: the dialog's setters make GTK's own title, in the system's language.
    gtk_window_set_title(GTK_WINDOW(dialog), kTitle);
    g_debug("about: version %s, licence %s, data folder %s", gtk_about_dialog_get_version(about), kLicence,
            data_folder.c_str());
    gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace

void add_about_action(GtkApplication* app) {
    // g_autoptr drops this reference at the end of scope; the action map keeps its own.
    g_autoptr(GSimpleAction) about = g_simple_action_new("about", nullptr);
    g_signal_connect(about, "activate", G_CALLBACK(show_about), app);
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(about));
}

void add_window_menu(GtkWindow* window) {
    g_autoptr(GMenu) menu = g_menu_new();
    g_menu_append(menu, kTitle, "app.about");
    GtkWidget* button = gtk_menu_button_new();
    gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(button), "open-menu-symbolic");
    gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(button), G_MENU_MODEL(menu));
    // Primary is what makes F10 open this menu.
    gtk_menu_button_set_primary(GTK_MENU_BUTTON(button), TRUE);
    gtk_widget_set_tooltip_text(button, "主菜单");
    // The button shows only an icon, so screen readers get its name from this label.
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, "主菜单", -1);

    GtkWidget* bar = gtk_header_bar_new();
    gtk_header_bar_pack_end(GTK_HEADER_BAR(bar), button);
    gtk_window_set_titlebar(window, bar);
}

}  // namespace stowage::shell
