// GLib loaded on first use, for the `lexiscope` command only. Loading GLib
// (and PCRE2 with it) costs every process about a millisecond before main,
// and most commands (`ocr` among them) never call it. The command defines the
// GLib entries the application and platform layers call as forwarders to the
// real library, opened the first time one of them runs; the command is linked
// with --as-needed, so libglib-2.0 is then not among the libraries the loader
// opens at start-up (a test checks that). A GLib call added to those layers
// needs its line below, or GLib is linked in again.
#include <dlfcn.h>
#include <glib.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/glib_tables.h"
#include "platform/shared_library.h"

namespace {

// Stands in for GLib's functions and passes each call on to the real library. A forwarder's first
// call asks EntryOf for its address, which asks GLib() for the library handle, and the first of
// these requests opens the library. Handle and addresses sit in function-local statics, so each is
// found once, also when threads race, and later calls go straight through the stored pointer. A
// missing library or entry ends the process, because the forwarders have the signatures of GLib's
// own functions and no general way to report a failure to load. The handle is never closed, which
// keeps the stored addresses valid.
void* GLib() {
    static void* const handle = [] {
        // RTLD_NOW resolves the library's own references here, so a broken installation shows up
        // at this call and not at some later one. RTLD_LOCAL keeps its symbols out of the global
        // scope, so entries have to be looked up through the returned handle.
        void* opened = dlopen("libglib-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (opened == nullptr) {
            // Uses stdio and not g_log: g_log is itself a forwarder below and would enter GLib()
            // again while its static is still being initialised.
            std::fprintf(stderr, "lexiscope: cannot load GLib: %s\n", dlerror());
            std::abort();
        }
        return opened;
    }();
    return handle;
}

// F is the pointer type of the wanted function, and the caller must pair it with the right name,
// as a lookup by name cannot check the signature. The macro below takes both from one token, so
// they cannot drift apart; the two variadic functions at the end name them separately and need
// more care. It returns only when the lookup succeeded.
template <typename F>
F EntryOf(const char* name) {
    F entry = nullptr;
    // An absent entry is noticed when its forwarder first runs, not when the library is opened. A
    // program that never calls that function works even with a GLib that lacks it.
    if (!lexiscope::platform::LoadSymbol(GLib(), name, &entry)) {
        std::fprintf(stderr, "lexiscope: GLib has no %s\n", name);
        std::abort();
    }
    return entry;
}

}  // namespace

// The exported tables of GLib's character macros.
const guint16* const g_ascii_table = lexiscope::platform::kGlibAsciiTraits.data();
// This is data that GLib's macros read directly, such as g_utf8_next_char when it steps over a
// character. Reading a variable runs no code that could open the library first, so the table has
// to be in the program itself.
const gchar* const g_utf8_skip = lexiscope::platform::kGlibUtf8Skip.data();

// Defines one forwarder. `parameters` is the parenthesised declaration list and `arguments` the
// same names in parentheses, which turn `entry arguments` into a call. The signature has to match
// glib.h exactly: another parameter list would declare an overload and make &name ambiguous, while
// a matching one takes over the C linkage declared there. The name serves as type through decltype
// and as lookup string through #name. Calling it directly would only reach the forwarder again,
// hence the stored pointer. Returning the call's result also works for void functions, since C++
// allows returning a void expression.
#define LX_GLIB_ENTRY(type, name, parameters, arguments)                     \
    type name parameters {                                                   \
        static const auto entry = EntryOf<decltype(&name)>(#name);          \
        return entry arguments;                                              \
    }

// Each line repeats a prototype from glib.h, then its argument names in the same order; swapping
// two arguments of the same type would still compile. A function without parameters passes ()
// twice. For example, the first g_get_home_dir() looks up "g_get_home_dir", stores the address and
// calls it, and the second call only uses the stored address.
LX_GLIB_ENTRY(gchar*, g_ascii_dtostr, (gchar* buffer, gint buf_len, gdouble d), (buffer, buf_len, d))
LX_GLIB_ENTRY(gchar*, g_ascii_strdown, (const gchar* str, gssize len), (str, len))
LX_GLIB_ENTRY(gint, g_ascii_strncasecmp, (const gchar* s1, const gchar* s2, gsize n), (s1, s2, n))
LX_GLIB_ENTRY(gdouble, g_ascii_strtod, (const gchar* nptr, gchar** endptr), (nptr, endptr))
LX_GLIB_ENTRY(gchar, g_ascii_tolower, (gchar c), (c))
LX_GLIB_ENTRY(gint, g_ascii_xdigit_value, (gchar c), (c))
LX_GLIB_ENTRY(guchar*, g_base64_decode, (const gchar* text, gsize* out_len), (text, out_len))
LX_GLIB_ENTRY(gchar*, g_base64_encode, (const guchar* data, gsize len), (data, len))
LX_GLIB_ENTRY(void, g_clear_error, (GError** err), (err))
LX_GLIB_ENTRY(gint, g_date_time_get_day_of_month, (GDateTime* datetime), (datetime))
LX_GLIB_ENTRY(gint, g_date_time_get_day_of_week, (GDateTime* datetime), (datetime))
LX_GLIB_ENTRY(gint, g_date_time_get_day_of_year, (GDateTime* datetime), (datetime))
LX_GLIB_ENTRY(gint, g_date_time_get_hour, (GDateTime* datetime), (datetime))
LX_GLIB_ENTRY(gint, g_date_time_get_minute, (GDateTime* datetime), (datetime))
LX_GLIB_ENTRY(gint, g_date_time_get_month, (GDateTime* datetime), (datetime))
LX_GLIB_ENTRY(gint, g_date_time_get_second, (GDateTime* datetime), (datetime))
LX_GLIB_ENTRY(const gchar*, g_date_time_get_timezone_abbreviation, (GDateTime* datetime), (datetime))
LX_GLIB_ENTRY(GTimeSpan, g_date_time_get_utc_offset, (GDateTime* datetime), (datetime))
LX_GLIB_ENTRY(gint, g_date_time_get_year, (GDateTime* datetime), (datetime))
LX_GLIB_ENTRY(GDateTime*, g_date_time_new, (GTimeZone* tz, gint year, gint month, gint day, gint hour, gint minute, gdouble seconds), (tz, year, month, day, hour, minute, seconds))
LX_GLIB_ENTRY(GDateTime*, g_date_time_new_from_unix_utc, (gint64 t), (t))
LX_GLIB_ENTRY(GDateTime*, g_date_time_to_timezone, (GDateTime* datetime, GTimeZone* tz), (datetime, tz))
LX_GLIB_ENTRY(gint64, g_date_time_to_unix, (GDateTime* datetime), (datetime))
LX_GLIB_ENTRY(void, g_date_time_unref, (GDateTime* datetime), (datetime))
LX_GLIB_ENTRY(void, g_error_free, (GError* error), (error))
LX_GLIB_ENTRY(gchar*, g_filename_to_uri, (const gchar* filename, const gchar* hostname, GError** error), (filename, hostname, error))
LX_GLIB_ENTRY(void, g_free, (gpointer mem), (mem))
LX_GLIB_ENTRY(const gchar*, g_get_home_dir, (), ())
LX_GLIB_ENTRY(const gchar* const*, g_get_language_names, (), ())
LX_GLIB_ENTRY(gint64, g_get_monotonic_time, (), ())
LX_GLIB_ENTRY(guint, g_get_num_processors, (), ())
LX_GLIB_ENTRY(gint64, g_get_real_time, (), ())
LX_GLIB_ENTRY(const gchar*, g_get_tmp_dir, (), ())
LX_GLIB_ENTRY(const gchar*, g_get_user_cache_dir, (), ())
LX_GLIB_ENTRY(const gchar*, g_get_user_config_dir, (), ())
LX_GLIB_ENTRY(const gchar*, g_get_user_data_dir, (), ())
LX_GLIB_ENTRY(const gchar*, g_get_user_special_dir, (GUserDirectory directory), (directory))
LX_GLIB_ENTRY(GSource*, g_idle_source_new, (), ())
LX_GLIB_ENTRY(GMainContext*, g_main_context_default, (), ())
LX_GLIB_ENTRY(void, g_main_context_invoke, (GMainContext* context, GSourceFunc function, gpointer data), (context, function, data))
LX_GLIB_ENTRY(gboolean, g_main_context_iteration, (GMainContext* context, gboolean may_block), (context, may_block))
LX_GLIB_ENTRY(GMainContext*, g_main_context_new, (), ())
LX_GLIB_ENTRY(void, g_main_context_pop_thread_default, (GMainContext* context), (context))
LX_GLIB_ENTRY(void, g_main_context_push_thread_default, (GMainContext* context), (context))
LX_GLIB_ENTRY(GMainContext*, g_main_context_ref, (GMainContext* context), (context))
LX_GLIB_ENTRY(void, g_main_context_unref, (GMainContext* context), (context))
LX_GLIB_ENTRY(GMainLoop*, g_main_loop_new, (GMainContext* context, gboolean is_running), (context, is_running))
LX_GLIB_ENTRY(void, g_main_loop_quit, (GMainLoop* loop), (loop))
LX_GLIB_ENTRY(void, g_main_loop_run, (GMainLoop* loop), (loop))
LX_GLIB_ENTRY(void, g_main_loop_unref, (GMainLoop* loop), (loop))
LX_GLIB_ENTRY(gint, g_mkdir_with_parents, (const gchar* pathname, gint mode), (pathname, mode))
LX_GLIB_ENTRY(gint, g_mkstemp_full, (gchar* tmpl, gint flags, gint mode), (tmpl, flags, mode))
LX_GLIB_ENTRY(GRegex*, g_regex_new, (const gchar* pattern, GRegexCompileFlags compile_options, GRegexMatchFlags match_options, GError** error), (pattern, compile_options, match_options, error))
LX_GLIB_ENTRY(gchar*, g_regex_replace_literal, (const GRegex* regex, const gchar* string, gssize string_len, gint start_position, const gchar* replacement, GRegexMatchFlags match_options, GError** error), (regex, string, string_len, start_position, replacement, match_options, error))
LX_GLIB_ENTRY(void, g_regex_unref, (GRegex* regex), (regex))
LX_GLIB_ENTRY(guint, g_source_attach, (GSource* source, GMainContext* context), (source, context))
LX_GLIB_ENTRY(void, g_source_destroy, (GSource* source), (source))
LX_GLIB_ENTRY(void, g_source_set_callback, (GSource* source, GSourceFunc func, gpointer data, GDestroyNotify notify), (source, func, data, notify))
LX_GLIB_ENTRY(void, g_source_set_priority, (GSource* source, gint priority), (source, priority))
LX_GLIB_ENTRY(void, g_source_unref, (GSource* source), (source))
LX_GLIB_ENTRY(void, g_thread_pool_free, (GThreadPool* pool, gboolean immediate, gboolean wait_), (pool, immediate, wait_))
LX_GLIB_ENTRY(GThreadPool*, g_thread_pool_new, (GFunc func, gpointer user_data, gint max_threads, gboolean exclusive, GError** error), (func, user_data, max_threads, exclusive, error))
LX_GLIB_ENTRY(gboolean, g_thread_pool_push, (GThreadPool* pool, gpointer data, GError** error), (pool, data, error))
LX_GLIB_ENTRY(void, g_thread_pool_set_sort_function, (GThreadPool* pool, GCompareDataFunc func, gpointer user_data), (pool, func, user_data))
LX_GLIB_ENTRY(GTimeZone*, g_time_zone_new_identifier, (const gchar* identifier), (identifier))
LX_GLIB_ENTRY(GTimeZone*, g_time_zone_new_local, (), ())
LX_GLIB_ENTRY(GTimeZone*, g_time_zone_new_utc, (), ())
LX_GLIB_ENTRY(GTimeZone*, g_time_zone_ref, (GTimeZone* tz), (tz))
LX_GLIB_ENTRY(void, g_time_zone_unref, (GTimeZone* tz), (tz))
LX_GLIB_ENTRY(GSource*, g_timeout_source_new, (guint interval), (interval))
LX_GLIB_ENTRY(gboolean, g_unichar_isalnum, (gunichar c), (c))
LX_GLIB_ENTRY(gboolean, g_unichar_isdigit, (gunichar c), (c))
LX_GLIB_ENTRY(gboolean, g_unichar_ismark, (gunichar c), (c))
LX_GLIB_ENTRY(gint, g_unichar_to_utf8, (gunichar c, gchar* outbuf), (c, outbuf))
LX_GLIB_ENTRY(gunichar, g_unichar_tolower, (gunichar c), (c))
LX_GLIB_ENTRY(GUnicodeType, g_unichar_type, (gunichar c), (c))
LX_GLIB_ENTRY(char*, g_uri_escape_string, (const char* unescaped, const char* reserved_chars_allowed, gboolean allow_utf8), (unescaped, reserved_chars_allowed, allow_utf8))
LX_GLIB_ENTRY(char*, g_uri_unescape_string, (const char* escaped_string, const char* illegal_characters), (escaped_string, illegal_characters))
LX_GLIB_ENTRY(gchar*, g_utf16_to_utf8, (const gunichar2* str, glong len, glong* items_read, glong* items_written, GError** error), (str, len, items_read, items_written, error))
LX_GLIB_ENTRY(gunichar, g_utf8_get_char, (const gchar* p), (p))
LX_GLIB_ENTRY(gchar*, g_utf8_make_valid, (const gchar* str, gssize len), (str, len))
LX_GLIB_ENTRY(gchar*, g_utf8_strdown, (const gchar* str, gssize len), (str, len))
LX_GLIB_ENTRY(gunichar2*, g_utf8_to_utf16, (const gchar* str, glong len, glong* items_read, glong* items_written, GError** error), (str, len, items_read, items_written, error))
LX_GLIB_ENTRY(gboolean, g_utf8_validate, (const gchar* str, gssize max_len, const gchar** end), (str, max_len, end))
LX_GLIB_ENTRY(gchar*, g_uuid_string_random, (), ())
LX_GLIB_ENTRY(gboolean, g_variant_is_of_type, (GVariant* value, const GVariantType* type), (value, type))
LX_GLIB_ENTRY(const GVariantType*, g_variant_type_checked_, (const gchar* type_string), (type_string))

// The two variadic entries, through their va_list forms.
void g_log(const gchar* log_domain, GLogLevelFlags log_level, const gchar* format, ...) {
    // C++ cannot pass on a `...` list as such, so the arguments are gathered in a va_list and
    // given to g_logv, which takes one. That is why the type and the name looked up here are those
    // of g_logv and not of the function being defined.
    static const auto entry = EntryOf<decltype(&g_logv)>("g_logv");
    va_list arguments;
    va_start(arguments, format);
    entry(log_domain, log_level, format, arguments);
    // After the call the list may be used up, so all that is left to do with it is to end it, in
    // the same function that started it.
    va_end(arguments);
}

// Works like g_log above, but g_variant_get_va takes a pointer to the va_list, so that it can
// advance the caller's list.
void g_variant_get(GVariant* value, const gchar* format_string, ...) {
    static const auto entry = EntryOf<decltype(&g_variant_get_va)>("g_variant_get_va");
    va_list arguments;
    va_start(arguments, format_string);
    // The null stands for the optional end pointer. Without one, GLib expects the format string to
    // hold a single complete format with nothing after it, which is also the rule for
    // g_variant_get.
    entry(value, format_string, nullptr, &arguments);
    va_end(arguments);
}
