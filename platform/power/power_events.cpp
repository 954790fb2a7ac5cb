// Sleep and wake from logind over GIO's D-Bus, and the observer list.
#include "platform/power/power_events.h"

#include "platform/gio_library.h"
#include "platform/log.h"

namespace lexiscope::platform::power {

// Turns logind's sleep signal into calls to the registered observers on the main queue. The signal
// reaches OnPrepareForSleep on a private thread with its own GLib loop; Deliver maps it to an
// event, and Post queues that event on the dispatcher. The observers sit in a shared block with
// its own mutex, because a queued delivery can outlive the object that posted it.
PowerEvents::PowerEvents(Dispatcher& dispatcher)
    : dispatcher_(dispatcher), observers_(std::make_shared<Observers>()) {}

PowerObserverId PowerEvents::AddObserver(PowerObserver observer) {
    std::lock_guard<std::mutex> lock(observers_->mutex);
    // Ids start at 1 and grow, and the map is ordered by id, so walking it visits observers in the
    // order they were added.
    const PowerObserverId id = observers_->nextId++;
    observers_->map[id] = std::move(observer);
    return id;
}

void PowerEvents::RemoveObserver(PowerObserverId id) {
    std::lock_guard<std::mutex> lock(observers_->mutex);
    observers_->map.erase(id);
}

void PowerEvents::Post(PowerEvent event) {
    // The queued task holds a weak pointer and not `this`: when the object is gone before the main
    // queue gets to the task, lock() gives null and the event is dropped.
    std::weak_ptr<Observers> weak = observers_;
    dispatcher_.RunOnMain([weak, event] {
        auto observers = weak.lock();
        if (!observers) return;
        std::map<PowerObserverId, PowerObserver> copy;
        {
            std::lock_guard<std::mutex> lock(observers->mutex);
            // Observers are called from a copy with the mutex released, since one that calls
            // AddObserver or RemoveObserver would otherwise lock the same non-recursive mutex
            // twice.
            copy = observers->map;
        }
        for (const auto& [id, observer] : copy) observer(event);
    });
}

namespace {

void OnPrepareForSleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                       GVariant* parameters, gpointer data) {
    // g_variant_get needs a format that matches the value, so a signal with other arguments is
    // ignored before unpacking.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean sleeping = FALSE;
    g_variant_get(parameters, "(b)", &sleeping);
    static_cast<LogindPowerEvents*>(data)->Deliver(sleeping);
}

}  // namespace

LogindPowerEvents::LogindPowerEvents(Dispatcher& dispatcher) : PowerEvents(dispatcher) {
    // Context and loop must exist before the thread starts, as its body uses both at once.
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this] {
        // The signal arrives on the context that is the thread default when subscribing.
        g_main_context_push_thread_default(context_);
        GError* error = nullptr;
        const GioLibrary* gio = Gio();
        GDBusConnection* bus = gio ? gio->BusGetSync(G_BUS_TYPE_SYSTEM, nullptr, &error) : nullptr;
        guint subscription = 0;
        if (bus) {
            subscription = gio->SignalSubscribe(
                bus, "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
                "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnPrepareForSleep, this, nullptr);
        } else {
            LogWarning(std::string("power: no system bus, sleep and wake are not seen: ") +
                       (error ? error->message : "unknown error"));
            g_clear_error(&error);
        }
        g_main_loop_run(loop_);
        if (bus) {
            if (subscription) gio->SignalUnsubscribe(bus, subscription);
            gio->ObjectUnref(bus);
        }
        // Let pending unsubscribe notifications run before the context goes.
        while (g_main_context_iteration(context_, FALSE)) {
        }
        g_main_context_pop_thread_default(context_);
    });
}

LogindPowerEvents::~LogindPowerEvents() {
    // Quit from inside the loop so a quit sent before it started running is not lost.
    g_main_context_invoke(
        context_,
        [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        loop_);
    // The thread uses `this`, the loop and the context until it ends, so the join comes before the
    // two unrefs.
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

}  // namespace lexiscope::platform::power
