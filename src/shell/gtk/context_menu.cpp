/*
 * Connects a context-menu handler that keeps only cut, copy, paste and select all, and shows no
 * menu when none of them remains.
 */
#include "shell/gtk/context_menu.hpp"

#include <vector>

namespace stowage::shell {
namespace {

bool is_editing_item(WebKitContextMenuAction action) {
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_CUT:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
        case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
            return true;
        default:
            return false;
    }
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, gpointer) {
    // Items are gathered first and removed after the walk, since removing them while walking would
    // change the menu's list underneath.
    std::vector<WebKitContextMenuItem*> dropped;
    for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
        if (!is_editing_item(webkit_context_menu_item_get_stock_action(item))) dropped.push_back(item);
    }
    for (WebKitContextMenuItem* item : dropped) webkit_context_menu_remove(menu, item);
    // TRUE: no menu is shown.
    return webkit_context_menu_get_n_items(menu) == 0;
}

}  // namespace

void limit_context_menu(WebKitWebView* view) {
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace stowage::shell
