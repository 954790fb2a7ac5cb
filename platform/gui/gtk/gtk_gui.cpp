// GtkGui: the widgets of gui.h as GTK 3 widgets, the web view as a WebKitGTK
// 4.1 view. Each wrapper holds a reference to its GTK widget and drops it
// when the toolkit goes; the toplevel windows are destroyed first.
#include "platform/gui/gtk/gtk_gui.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <vector>

namespace lexiscope::platform::gui {

namespace {

// ---- small helpers -----------------------------------------------------------

// Runs a std::function<void()> held by a signal connection; freed with it.
void RunHeldCallback(gpointer data) { (*static_cast<std::function<void()>*>(data))(); }
// Has the shape of a GClosureNotify, so GObject can call it when the signal connection goes. The
// closure argument is unused, which lets the idle source in BuildMenu pass null.
void FreeHeldCallback(gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); }

// Applies one CSS rule set to one widget only.
void ApplyCss(GtkWidget* widget, const std::string& css) {
    // The provider is added to this widget's own style context and not to the screen, so other
    // widgets of the same kind keep their look.
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The style context holds its own reference by now, so ours can go.
    g_object_unref(provider);
}

// A pixbuf of the picture (GdkPixbuf is not premultiplied); null for a bad picture.
GdkPixbuf* PixbufOf(const Picture& picture) {
    // The sizes are widened to size_t before they are multiplied, so a large picture can't
    // overflow int. A 2 x 3 picture must carry exactly 24 bytes; any other length gives null.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgba.size() != size_t(picture.width) * size_t(picture.height) * 4)
        return nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, picture.width, picture.height);
    if (!pixbuf) return nullptr;
    // GdkPixbuf may pad its rows, so the target steps by the stride while the source steps by
    // width * 4.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* from = picture.rgba.data() + size_t(y) * picture.width * 4;
        guchar* to = pixels + size_t(y) * stride;
        for (int x = 0; x < picture.width; ++x, from += 4, to += 4) {
            const unsigned alpha = from[3];
            // Undoes the premultiplication, rounding to nearest. A stored 64 at alpha 128 becomes
            // (64 * 255 + 64) / 128 = 128. Alpha 0 is kept away from the division, and the minimum
            // holds the result to 255 when a colour value is larger than its alpha.
            for (int c = 0; c < 3; ++c)
                to[c] = alpha == 0 ? 0 : guchar(std::min(255u, (from[c] * 255u + alpha / 2) / alpha));
            to[3] = guchar(alpha);
        }
    }
    return pixbuf;
}

// ---- the common widget part ------------------------------------------------------

template <class Base>
class GtkWidgetOf : public Base {
public:
    // New GTK widgets start with a floating reference. Sinking it makes the wrapper an owner, so
    // the widget stays alive when a container lets go of it.
    explicit GtkWidgetOf(GtkWidget* widget) : widget_(widget) { g_object_ref_sink(widget_); }
    ~GtkWidgetOf() override { g_object_unref(widget_); }
    void SetEnabled(bool enabled) override { gtk_widget_set_sensitive(widget_, enabled); }
    // Reads the widget's own flag; a disabled parent doesn't show here.
    bool IsEnabled() const override { return gtk_widget_get_sensitive(widget_); }
    void SetHidden(bool hidden) override {
        // GWindow::Show and GStack::ShowPage use gtk_widget_show_all, which would bring a hidden
        // widget back. The no-show-all flag makes them pass over it, and unhiding clears the flag
        // again.
        gtk_widget_set_no_show_all(widget_, hidden);
        if (hidden) gtk_widget_hide(widget_);
        else gtk_widget_show(widget_);
    }
    // GTK 3 widgets start out invisible, so a new one reads as hidden until it is shown, alone or
    // with its window.
    bool IsHidden() const override { return !gtk_widget_get_visible(widget_); }
    void SetToolTip(const std::string& text) override { gtk_widget_set_tooltip_text(widget_, text.c_str()); }
    std::string ToolTip() const override {
        // GTK returns a fresh copy, or null when no tooltip is set; the copy must be freed here.
        gchar* text = gtk_widget_get_tooltip_text(widget_);
        std::string out = text ? text : "";
        g_free(text);
        return out;
    }
    GtkWidget* widget() const { return widget_; }

protected:
    GtkWidget* widget_;
};

}  // namespace

// Every wrapper registers its GtkWidget here so containers can find it.
namespace {
// Links the toolkit-neutral Widget to its GtkWidget. Containers are handed a Widget&, which gives
// no way to the GTK side, so they look it up here by address.
struct Registry {
    std::vector<std::pair<const Widget*, GtkWidget*>> entries;
    GtkWidget* Find(const Widget& widget) const {
        for (const auto& [w, g] : entries)
            if (w == &widget) return g;
        // Null means the widget isn't one of the live wrappers; the containers then leave it out.
        return nullptr;
    }
};
// One registry for the process, built on first use. It takes no lock, so widgets must be made and
// destroyed on one thread.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// Adds an entry on construction and removes it on destruction, so the registry holds live wrappers
// only. Each widget class below derives from this one, which is what lets a container take it as a
// child.
template <class Base>
class Registered : public GtkWidgetOf<Base> {
public:
    explicit Registered(GtkWidget* widget) : GtkWidgetOf<Base>(widget) {
        TheRegistry().entries.emplace_back(this, widget);
    }
    // The entry must go with the wrapper: a later widget at the same address would otherwise be
    // found with the old GtkWidget. This runs before the base class gives up its reference.
    ~Registered() override {
        auto& entries = TheRegistry().entries;
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (it->first == this) {
                // Erasing invalidates the iterator, so the loop has to stop here; a wrapper has
                // one entry.
                entries.erase(it);
                break;
            }
    }
};

GtkWidget* Find(const Widget& widget) { return TheRegistry().Find(widget); }

// ---- widgets ---------------------------------------------------------------------

class GBox : public Registered<Box> {
public:
    GBox(Orientation orientation, int spacing)
        : Registered<Box>(gtk_box_new(orientation == Orientation::kHorizontal ? GTK_ORIENTATION_HORIZONTAL
                                                                              : GTK_ORIENTATION_VERTICAL,
                                      spacing)) {}
    void Add(Widget& child, bool expand) override {
        // `expand` serves twice: the child gets the spare room and also fills it. Children appear
        // in the order they are added.
        if (GtkWidget* g = Find(child)) gtk_box_pack_start(GTK_BOX(widget_), g, expand, expand, 0);
    }
};

class GStack : public Registered<Stack> {
public:
    GStack() : Registered<Stack>(gtk_stack_new()) {}
    void AddPage(Widget& page) override {
        if (GtkWidget* g = Find(page)) {
            gtk_container_add(GTK_CONTAINER(widget_), g);
            // The first page counts as visible before any ShowPage call, the same as in FakeStack.
            if (!visible_) visible_ = &page;
        }
    }
    void ShowPage(Widget& page) override {
        if (GtkWidget* g = Find(page)) {
            // GtkStack switches only to a child that is itself visible, so the page is shown
            // before it is selected.
            gtk_widget_show_all(g);
            gtk_stack_set_visible_child(GTK_STACK(widget_), g);
            visible_ = &page;
        }
    }
    Widget* VisiblePage() const override { return visible_; }

private:
    Widget* visible_ = nullptr;
};

class GButton : public Registered<Button> {
public:
    explicit GButton(const std::string& title) : Registered<Button>(gtk_button_new_with_label(title.c_str())) {
        // Connected once, with the callback looked up at click time. SetOnClicked can therefore
        // replace or clear it without touching the signal. The plus sign turns the lambda into the
        // plain function pointer that G_CALLBACK casts.
        g_signal_connect(widget_, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                             auto* me = static_cast<GButton*>(self);
                             if (me->onClicked_) me->onClicked_();
                         }),
                         this);
    }
    void SetTitle(const std::string& title) override { gtk_button_set_label(GTK_BUTTON(widget_), title.c_str()); }
    std::string Title() const override {
        const gchar* label = gtk_button_get_label(GTK_BUTTON(widget_));
        return label ? label : "";
    }
    void SetBackground(const std::string& colorHex, int cornerRadius) override {
        // The theme may paint an image over the button's colour, so the image is switched off
        // along with setting the colour.
        ApplyCss(widget_, "button { background-image: none; background-color: " + colorHex +
                              "; color: white; border-radius: " + std::to_string(cornerRadius) + "px; }");
    }
    void SetOnClicked(std::function<void()> onClicked) override { onClicked_ = std::move(onClicked); }

private:
    std::function<void()> onClicked_;
};

// A menu button with its own label as the title. SetMenu builds the GTK menu from the items, and a
// choice comes back through an idle callback that sets the title and runs the item's action.
// items_ keeps the description that Menu() returns and SelectItemWithTitle searches.
class GPopupButton : public Registered<PopupButton> {
public:
    explicit GPopupButton(std::string resourceFolder)
        : Registered<PopupButton>(gtk_menu_button_new()), label_(gtk_label_new(" ")),
          resourceFolder_(std::move(resourceFolder)) {
        // The button takes over the label's floating reference, so label_ is only a borrowed
        // pointer for SetTitle.
        gtk_container_add(GTK_CONTAINER(widget_), label_);
    }
    ~GPopupButton() override {
        if (menu_) g_object_unref(menu_);
    }
    void SetMenu(std::vector<MenuItem> items) override {
        items_ = std::move(items);
        // Built from the stored copy, since `items` has been moved from.
        GtkWidget* menu = BuildMenu(items_, true);
        // Menu entries start invisible like other GTK 3 widgets; without this the menu would open
        // empty.
        gtk_widget_show_all(menu);
        // The button switches to the new menu before our reference to the old one is dropped, so
        // it never points at a menu already released.
        gtk_menu_button_set_popup(GTK_MENU_BUTTON(widget_), menu);
        if (menu_) g_object_unref(menu_);
        menu_ = menu;
        g_object_ref_sink(menu_);
        // A new menu starts with no selection; the caller picks one with SelectItemWithTitle or
        // SetTitle.
        SetTitle("");
    }
    const std::vector<MenuItem>& Menu() const override { return items_; }
    bool SelectItemWithTitle(const std::string& title) override {
        // Searches the top level only and runs no action. If nothing matches, the earlier title is
        // cleared.
        for (const MenuItem& item : items_)
            if (!item.separator && item.title == title) {
                SetTitle(title);
                return true;
            }
        SetTitle("");
        return false;
    }
    std::string Title() const override { return title_; }
    void SetTitle(const std::string& title) override {
        title_ = title;
        gtk_label_set_text(GTK_LABEL(label_), title.c_str());
    }

private:
    // Calls itself for submenus. An item with a submenu gets no activate handler, even if it has
    // an action; an item with neither is shown but does nothing. `topLevel` is true only for the
    // outermost call, so that choices inside a submenu don't change the button's title.
    GtkWidget* BuildMenu(const std::vector<MenuItem>& items, bool topLevel) {
        GtkWidget* menu = gtk_menu_new();
        for (const MenuItem& item : items) {
            GtkWidget* entry;
            if (item.separator) {
                entry = gtk_separator_menu_item_new();
            } else {
                entry = gtk_menu_item_new();
                GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
                if (!item.imageName.empty() && !resourceFolder().empty()) {
                    // Relies on the trailing slash that GtkGui::Create puts on the folder:
                    // "/opt/res/" and "a.png" give "/opt/res/a.png".
                    const std::string path = resourceFolder() + item.imageName;
                    // GTK would draw a broken-image icon for a file that isn't there, so the item
                    // then gets its title alone.
                    if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS))
                        gtk_box_pack_start(GTK_BOX(row), gtk_image_new_from_file(path.c_str()), FALSE, FALSE, 0);
                }
                gtk_box_pack_start(GTK_BOX(row), gtk_label_new(item.title.c_str()), FALSE, FALSE, 0);
                gtk_container_add(GTK_CONTAINER(entry), row);
                if (!item.submenu.empty()) {
                    gtk_menu_item_set_submenu(GTK_MENU_ITEM(entry), BuildMenu(item.submenu, false));
                } else if (item.action) {
                    // The action runs from an idle callback: it may replace this very menu.
                    auto* held = new std::function<void()>(
                        [this, title = item.title, topLevel, action = item.action] {
                            // The title changes before the action runs, so the action sees the new
                            // selection and can still replace it.
                            if (topLevel) SetTitle(title);
                            action();
                        });
                    // The connection owns `held` and frees it through FreeHeldCallback when the
                    // menu entry is destroyed.
                    g_signal_connect_data(entry, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                                              // A second copy for the idle source. The menu, and
                                              // `held` with it, may be destroyed before or while
                                              // the action runs, so the action can't run from
                                              // `held` itself.
                                              auto* copy = new std::function<void()>(
                                                  *static_cast<std::function<void()>*>(data));
                                              // The idle source owns the copy: it runs once, is
                                              // removed by its return value, and its destroy
                                              // function then frees the copy.
                                              g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer d) -> gboolean {
                                                  RunHeldCallback(d);
                                                  return G_SOURCE_REMOVE;
                                              }, copy, [](gpointer d) { FreeHeldCallback(d, nullptr); });
                                          }),
                                          held, FreeHeldCallback, GConnectFlags(0));
                }
            }
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
        }
        return menu;
    }
    const std::string& resourceFolder() const { return resourceFolder_; }

    GtkWidget* label_;
    GtkWidget* menu_ = nullptr;
    std::vector<MenuItem> items_;
    std::string title_;
    std::string resourceFolder_;
};

class GTextField : public Registered<TextField> {
public:
    GTextField() : Registered<TextField>(gtk_search_entry_new()) {
        // GTK sends "activate" when the user presses Enter in the entry. The callback is looked up
        // at that moment, so SetOnActivate needs no reconnecting.
        g_signal_connect(widget_, "activate", G_CALLBACK(+[](GtkEntry*, gpointer self) {
                             auto* me = static_cast<GTextField*>(self);
                             if (me->onActivate_) me->onActivate_();
                         }),
                         this);
    }
    void SetText(const std::string& text) override { gtk_entry_set_text(GTK_ENTRY(widget_), text.c_str()); }
    // The entry owns the returned characters; the std::string result copies them.
    std::string Text() const override { return gtk_entry_get_text(GTK_ENTRY(widget_)); }
    void SetFont(const std::string& family, double points) override {
        char size[32];
        std::snprintf(size, sizeof size, "%.1fpt", points);
        // The quotes allow family names with spaces, and sans-serif takes over when the family
        // isn't installed.
        ApplyCss(widget_, "entry { font-family: \"" + family + "\", sans-serif; font-size: " + size + "; }");
    }
    void SetPlaceholder(const std::string& text) override {
        gtk_entry_set_placeholder_text(GTK_ENTRY(widget_), text.c_str());
    }
    void SetOnActivate(std::function<void()> onActivate) override { onActivate_ = std::move(onActivate); }

private:
    std::function<void()> onActivate_;
};

class GLabel : public Registered<Label> {
public:
    explicit GLabel(const std::string& text) : Registered<Label>(gtk_label_new(text.c_str())) {
        // GTK centres label text by default; 0 puts it at the start of the line.
        gtk_label_set_xalign(GTK_LABEL(widget_), 0);
    }
    void SetText(const std::string& text) override { gtk_label_set_text(GTK_LABEL(widget_), text.c_str()); }
    std::string Text() const override { return gtk_label_get_text(GTK_LABEL(widget_)); }
};

// A wrapping label stands in for a text view: the user can't edit it, and it has no scrolling of
// its own. SetText takes plain text, so a "<" is shown as it is and not read as markup.
class GTextView : public Registered<TextView> {
public:
    GTextView() : Registered<TextView>(gtk_label_new("")) {
        gtk_label_set_line_wrap(GTK_LABEL(widget_), TRUE);
        gtk_label_set_xalign(GTK_LABEL(widget_), 0);
        // Keeps short text at the top when the label is given more height than it needs.
        gtk_label_set_yalign(GTK_LABEL(widget_), 0);
    }
    void SetText(const std::string& text) override { gtk_label_set_text(GTK_LABEL(widget_), text.c_str()); }
    std::string Text() const override { return gtk_label_get_text(GTK_LABEL(widget_)); }
};

class GImageView : public Registered<ImageView> {
public:
    // The given size is both the widget's minimum size and the limit that SetPicture scales to.
    GImageView(int width, int height) : Registered<ImageView>(gtk_image_new()), width_(width), height_(height) {
        gtk_widget_set_size_request(widget_, width, height);
    }
    void SetPicture(std::optional<Picture> picture) override {
        // The old picture goes first, so each early return below leaves an empty view with
        // HasPicture false.
        has_ = false;
        gtk_image_clear(GTK_IMAGE(widget_));
        if (!picture) return;
        GdkPixbuf* pixbuf = PixbufOf(*picture);
        if (!pixbuf) return;
        // Scaled to fit, never enlarged.
        double scale = std::min(double(width_) / picture->width, double(height_) / picture->height);
        // An 800 x 600 picture in a 400 x 400 view gets min(0.5, 0.67) = 0.5 and is shown at 400 x
        // 300. A 100 x 100 one would get 4 and is held at 1.
        if (scale > 1) scale = 1;
        // A very flat picture may round down to nothing: 2000 x 1 in a 100 x 100 view scales by
        // 0.05, and its height of 0 is raised to 1.
        const int w = std::max(1, int(picture->width * scale)), h = std::max(1, int(picture->height * scale));
        GdkPixbuf* scaled = gdk_pixbuf_scale_simple(pixbuf, w, h, GDK_INTERP_BILINEAR);
        g_object_unref(pixbuf);
        if (!scaled) return;
        gtk_image_set_from_pixbuf(GTK_IMAGE(widget_), scaled);
        // The image widget keeps its own reference to the scaled pixbuf.
        g_object_unref(scaled);
        has_ = true;
    }
    bool HasPicture() const override { return has_; }

private:
    int width_, height_;
    bool has_ = false;
};

class GWebView : public Registered<WebView> {
public:
    GWebView() : Registered<WebView>(NewView()) {
        g_signal_connect(widget_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                             auto* me = static_cast<GWebView*>(self);
                             // WebKit reports FINISHED after a failed load too, so the callback
                             // means that loading has ended, not that it succeeded.
                             if (event == WEBKIT_LOAD_FINISHED && me->onLoadFinished_) me->onLoadFinished_();
                         }),
                         this);
    }
    ~GWebView() override {
        // The handler carries `this`, so it is cut off before the web process is ended; an event
        // caused by that can't reach a wrapper that is being destroyed.
        g_signal_handlers_disconnect_by_data(widget_, this);
        webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(widget_));
    }
    void LoadHtml(const std::string& html, const std::string& baseUrl) override {
        // Kept so that Html() answers with the text that was given, not with the page's present
        // state.
        html_ = html;
        baseUrl_ = baseUrl;
        // Relative links and images resolve against the base URL; null tells WebKit that there is
        // none.
        webkit_web_view_load_html(WEBKIT_WEB_VIEW(widget_), html.c_str(), baseUrl.empty() ? nullptr : baseUrl.c_str());
    }
    std::string Html() const override { return html_; }
    std::string BaseUrl() const override { return baseUrl_; }
    void SetOnLoadFinished(std::function<void()> onLoadFinished) override { onLoadFinished_ = std::move(onLoadFinished); }
    void ReadPageText(std::function<void(const std::string& text)> done) override {
        // The script's answer comes later from the main loop, after this call has returned, so the
        // callback moves to the heap until then.
        auto* held = new std::function<void(const std::string&)>(std::move(done));
        webkit_web_view_evaluate_javascript(
            WEBKIT_WEB_VIEW(widget_), kPageTextScript, -1, kReaderWorld, nullptr, nullptr,
            +[](GObject* view, GAsyncResult* result, gpointer data) {
                // Takes the callback back from the raw pointer, so it is freed when this function
                // ends, whichever way the script went.
                std::unique_ptr<std::function<void(const std::string&)>> callback(
                    static_cast<std::function<void(const std::string&)>*>(data));
                std::string text;
                GError* error = nullptr;
                // Gives null and sets `error` when the script failed. The caller is still
                // answered, with empty text, and so never waits in vain.
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
                if (value) {
                    // A result that isn't a string counts as empty text.
                    if (jsc_value_is_string(value)) {
                        gchar* s = jsc_value_to_string(value);
                        text = s ? s : "";
                        g_free(s);
                    }
                    g_object_unref(value);
                }
                if (error) g_error_free(error);
                if (*callback) (*callback)(text);
            },
            held);
    }

private:
    // A document without a body gives an empty string instead of a script error. innerText follows
    // what is rendered, so text hidden by styles is left out.
    static constexpr const char* kPageTextScript = "document.body ? document.body.innerText : ''";
    // A script world has its own global variables but sees the same document, so the page's
    // globals and the reader's don't mix.
    static constexpr const char* kReaderWorld = "lexiscope-reader";

    static GtkWidget* NewView() {
        WebKitSettings* settings = webkit_settings_new();
        // No script of the page runs; only our reader's script (its own world) does.
        webkit_settings_set_enable_javascript_markup(settings, FALSE);
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
        webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
        webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
        webkit_settings_set_enable_developer_extras(settings, FALSE);
        webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
        GtkWidget* view = webkit_web_view_new_with_settings(settings);
        // The view holds its own reference to the settings.
        g_object_unref(settings);
        return view;
    }

    std::string html_, baseUrl_;
    std::function<void()> onLoadFinished_;
};

// A web view's rendering and where it sits in its window.
struct WebSnapshot {
    // Null when the view wasn't drawable or its rendering failed. Otherwise the receiver must
    // destroy it, as SaveScreenshotPng does.
    cairo_surface_t* surface = nullptr;
    int x = 0, y = 0;
    // Set on failure as well as on success: it means that no callback for this entry is still to
    // come.
    bool done = false;
};

// How long a screenshot waits for the web views' renderings.
constexpr gint64 kSnapshotTimeoutMicroseconds = 20 * G_USEC_PER_SEC;

// Walks the widget tree depth first and appends to `views`. It doesn't go inside a web view.
void CollectWebViews(GtkWidget* widget, std::vector<GtkWidget*>* views) {
    if (WEBKIT_IS_WEB_VIEW(widget)) {
        views->push_back(widget);
        return;
    }
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), [](GtkWidget* child, gpointer data) {
            CollectWebViews(child, static_cast<std::vector<GtkWidget*>*>(data));
        }, views);
}

// Renders every visible web view inside `toplevel`, waiting on the main
// context (at most kSnapshotTimeoutMicroseconds) for the answers.
std::vector<WebSnapshot> SnapshotWebViews(GtkWidget* toplevel) {
    std::vector<GtkWidget*> views;
    CollectWebViews(toplevel, &views);
    // Sized once and never grown: each callback holds a pointer to its element, and a reallocation
    // would leave it dangling.
    std::vector<WebSnapshot> snapshots(views.size());
    GCancellable* cancellable = g_cancellable_new();
    for (size_t i = 0; i < views.size(); ++i) {
        WebSnapshot& snapshot = snapshots[i];
        // A view that isn't shown, such as one on another page of a stack, has nothing to render.
        // It is marked done without a surface, so the loops below don't wait for a callback that
        // was never asked for.
        if (!gtk_widget_is_drawable(views[i]) ||
            !gtk_widget_translate_coordinates(views[i], toplevel, 0, 0, &snapshot.x, &snapshot.y)) {
            snapshot.done = true;
            continue;
        }
        webkit_web_view_get_snapshot(
            WEBKIT_WEB_VIEW(views[i]), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable,
            +[](GObject* view, GAsyncResult* result, gpointer data) {
                auto* out = static_cast<WebSnapshot*>(data);
                // No error object is requested; a failure or a cancel shows as a null surface.
                out->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
                out->done = true;
            },
            &snapshot);
    }
    // The monotonic clock keeps the limit right even if the system time is changed meanwhile.
    const gint64 end = g_get_monotonic_time() + kSnapshotTimeoutMicroseconds;
    auto allDone = [&] {
        for (const WebSnapshot& s : snapshots)
            if (!s.done) return false;
        return true;
    };
    // Iterates without blocking and sleeps a millisecond when idle, so the time limit is checked
    // even if no event arrives. Other pending events are dispatched here too, so application
    // callbacks can run during a screenshot.
    while (!allDone() && g_get_monotonic_time() < end)
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    // Past the time limit the renderings are cancelled; their callbacks still
    // come (with an error) and must find `snapshots` alive.
    g_cancellable_cancel(cancellable);
    while (!allDone()) g_main_context_iteration(nullptr, TRUE);
    g_object_unref(cancellable);
    return snapshots;
}

// A toplevel window that closing only hides, so it can be shown again. The close control first
// asks onCloseRequest_ and then goes through Close, the same path as a call from the program;
// Close then tells onClosed_, which is how a modal run learns that it is over.
class GWindow : public Registered<Window> {
public:
    GWindow(const std::string& title, int width, int height) : Registered<Window>(gtk_window_new(GTK_WINDOW_TOPLEVEL)) {
        gtk_window_set_title(GTK_WINDOW(widget_), title.c_str());
        gtk_window_set_default_size(GTK_WINDOW(widget_), width, height);
        g_signal_connect(widget_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                             auto* me = static_cast<GWindow*>(self);
                             // Returning TRUE stops GTK's default handling, which would destroy
                             // the window; a handler that answers false therefore leaves it open
                             // as it was.
                             if (me->onCloseRequest_ && !me->onCloseRequest_()) return TRUE;
                             me->Close();
                             return TRUE;  // hidden, not destroyed: the toolkit owns it
                         }),
                         this);
    }
    // Called by ~GtkGui before the wrappers go. The handlers are cut first, so destruction can't
    // call back into the application. The wrapper's own reference keeps the GtkWidget valid until
    // the wrapper is deleted.
    void Destroy() {
        g_signal_handlers_disconnect_by_data(widget_, this);
        gtk_widget_destroy(widget_);
    }
    void SetTitle(const std::string& title) override { gtk_window_set_title(GTK_WINDOW(widget_), title.c_str()); }
    std::string Title() const override {
        const gchar* title = gtk_window_get_title(GTK_WINDOW(widget_));
        return title ? title : "";
    }
    void SetContent(Widget& content) override {
        // A GtkWindow holds one child, so the old content must leave first. Its wrapper still
        // holds a reference, so it survives and can be set again later.
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget_));
        if (child) gtk_container_remove(GTK_CONTAINER(widget_), child);
        if (GtkWidget* g = Find(content)) gtk_container_add(GTK_CONTAINER(widget_), g);
    }
    void Show() override {
        // Shows the whole content as well, apart from widgets that SetHidden has marked.
        gtk_widget_show_all(widget_);
        gtk_window_present(GTK_WINDOW(widget_));
    }
    void Close() override {
        // Hidden before onClosed_ runs, so the window is already invisible when the modal run
        // ends.
        gtk_widget_hide(widget_);
        if (onClosed_) onClosed_();
    }
    bool IsVisible() const override { return gtk_widget_get_visible(widget_); }
    void SetOnCloseRequest(std::function<bool()> onCloseRequest) override { onCloseRequest_ = std::move(onCloseRequest); }
    bool SaveScreenshotPng(const std::string& path) override {
        // A window that was never shown has no GDK window and no real size, so there is nothing to
        // draw.
        if (!gtk_widget_get_realized(widget_)) return false;
        const int width = gtk_widget_get_allocated_width(widget_);
        const int height = gtk_widget_get_allocated_height(widget_);
        if (width <= 0 || height <= 0) return false;
        // Web views paint in their own process and may not have painted yet:
        // each is asked for a rendering of what it shows, put over the widgets.
        std::vector<WebSnapshot> snapshots = SnapshotWebViews(widget_);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* cr = cairo_create(surface);
        // A new ARGB surface is transparent; white is laid down first so that areas no widget
        // paints don't stay see-through in the PNG.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        gtk_widget_draw(widget_, cr);
        for (WebSnapshot& snapshot : snapshots) {
            if (!snapshot.surface) continue;
            // Each rendering goes at its view's place in the window, and after the widgets, or the
            // widgets' own drawing would cover it.
            cairo_set_source_surface(cr, snapshot.surface, snapshot.x, snapshot.y);
            cairo_paint(cr);
            cairo_surface_destroy(snapshot.surface);
        }
        cairo_destroy(cr);
        const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(surface);
        return ok;
    }
    // Called after each Close (a modal run ends with its window).
    std::function<void()> onClosed_;

private:
    std::function<bool()> onCloseRequest_;
};

}  // namespace

// Lives only while a modal run is on: a non-null modal_ is what RunModal and StopModal test. It
// holds one reference to the loop and a borrowed pointer to the window.
struct GtkGui::ModalRun {
    GMainLoop* loop = nullptr;
    GWindow* window = nullptr;
};

std::unique_ptr<GtkGui> GtkGui::Create(const std::string& resourceFolder, std::string* problem) {
    // Unlike gtk_init, this reports a missing display instead of ending the process.
    if (!gtk_init_check(nullptr, nullptr)) {
        if (problem) *problem = "cannot open the display (is DISPLAY set?)";
        return nullptr;
    }
    std::unique_ptr<GtkGui> gui(new GtkGui());
    gui->resourceFolder_ = resourceFolder;
    // Popups join this folder and an image name directly, so "/opt/res" becomes "/opt/res/". An
    // empty folder stays empty, which BuildMenu takes to mean no images.
    if (!gui->resourceFolder_.empty() && gui->resourceFolder_.back() != '/') gui->resourceFolder_ += '/';
    return gui;
}

// Takes things down in a fixed order: the modal run, the toplevel windows, the wrappers from
// newest to oldest, and last the events that destruction has queued.
GtkGui::~GtkGui() {
    // The modal run points at one of the windows, so it must end while that window still exists.
    StopModal();
    // Windows first: destroying a toplevel destroys the widgets inside it.
    for (auto& widget : widgets_)
        if (auto* window = dynamic_cast<GWindow*>(widget.get())) window->Destroy();
    while (!widgets_.empty()) widgets_.pop_back();
    // Let GTK and WebKit finish the destruction they queued.
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

// Builds a wrapper on the heap, hands it to widgets_ and returns a reference. The reference stays
// good as widgets_ grows, because only the owning pointers move, and it lasts until the toolkit is
// destroyed.
template <class T, class... Args>
T& GtkGui::Make(Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *owned;
    widgets_.push_back(std::move(owned));
    return ref;
}

Window& GtkGui::NewWindow(const std::string& title, int width, int height) {
    return Make<GWindow>(title, width, height);
}
Box& GtkGui::NewBox(Orientation orientation, int spacing) { return Make<GBox>(orientation, spacing); }
Stack& GtkGui::NewStack() { return Make<GStack>(); }
Button& GtkGui::NewButton(const std::string& title) { return Make<GButton>(title); }
// The popup gets its own copy of the folder for its item images.
PopupButton& GtkGui::NewPopupButton() { return Make<GPopupButton>(resourceFolder_); }
TextField& GtkGui::NewTextField() { return Make<GTextField>(); }
Label& GtkGui::NewLabel(const std::string& text) { return Make<GLabel>(text); }
TextView& GtkGui::NewTextView() { return Make<GTextView>(); }
ImageView& GtkGui::NewImageView(int width, int height) { return Make<GImageView>(width, height); }
WebView& GtkGui::NewWebView() { return Make<GWebView>(); }

// Blocks until StopModal, while a nested main loop keeps handling events, so callbacks run before
// this returns. Closing the window ends the run through onClosed_.
void GtkGui::RunModal(Window& window) {
    auto* gwindow = dynamic_cast<GWindow*>(&window);
    // One run at a time: a call during a run returns at once without showing its window.
    if (!gwindow || modal_) return;
    modal_ = std::make_unique<ModalRun>();
    modal_->loop = g_main_loop_new(nullptr, FALSE);
    modal_->window = gwindow;
    gtk_window_set_modal(GTK_WINDOW(gwindow->widget()), TRUE);
    // Set before the window is shown, so that a close at any time during the run ends the loop.
    gwindow->onClosed_ = [this] { StopModal(); };
    gwindow->Show();
    // StopModal releases the run's reference while g_main_loop_run is still on the stack; this
    // extra one keeps the loop alive until it has returned.
    GMainLoop* loop = g_main_loop_ref(modal_->loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
}

// Ends the run without hiding the window; the caller closes it if it should go. Does nothing when
// no run is on, so the destructor and Quit can call it freely.
void GtkGui::StopModal() {
    if (!modal_) return;
    // Taken out of modal_ first, so a nested call finds no run and returns.
    std::unique_ptr<ModalRun> run = std::move(modal_);
    // From here on, closing this window no longer stops a modal run, which by then might belong to
    // another window.
    run->window->onClosed_ = nullptr;
    gtk_window_set_modal(GTK_WINDOW(run->window->widget()), FALSE);
    // Only marks the loop to stop: RunModal goes on once the callback now running has returned.
    g_main_loop_quit(run->loop);
    g_main_loop_unref(run->loop);
}

bool GtkGui::OpenUrl(const std::string& url) {
    GError* error = nullptr;
    // True means that a handler for the address was started, not that the page opened. With no
    // handler the call fails and sets `error`.
    const bool ok = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error);
    if (error) g_error_free(error);
    return ok;
}

void GtkGui::Quit() {
    // Ends the nested loop first, so that the code waiting in RunModal can return while the
    // application quits.
    StopModal();
    if (onQuit_) onQuit_();
}

std::string GtkGui::FileUrlOfFolder(const std::string& folder) {
    gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
    std::string out = uri ? uri : "";
    g_free(uri);
    // With the closing slash, relative links resolve inside the folder; without it, a browser
    // would replace the folder's own name.
    if (!out.empty() && out.back() != '/') out += '/';
    return out;
}

}  // namespace lexiscope::platform::gui
