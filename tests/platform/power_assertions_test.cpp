// Power assertions: the logind backend against a stand-in logind on a private
// peer-to-peer D-Bus connection (a socket pair, served on a thread of its
// own), and the fake.
#include "platform/power_assertions.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/log.h"

using namespace lexiscope::platform;

namespace {

// Runs the logind-backed assertions against a small D-Bus server living on a second thread, and
// checks the in-process fake separately. Each logind test builds a FakeLogind, hands its client()
// connection to LogindPowerAssertions, and compares the ids returned by Create with what the
// server recorded. A granted lock is a pipe: the client gets the write end, the test watches the
// read end, and end-of-file there proves the release. The server thread and the test thread share
// answer_ and calls_ under mutex_.
constexpr const char* kManagerXml =
    "<node><interface name='org.freedesktop.login1.Manager'>"
    "<method name='Inhibit'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='h' direction='out'/></method>"
    "</interface></node>";

// A connection over one end of a socket pair; null on failure.
GDBusConnection* ConnectOver(int fd, GDBusConnectionFlags flags, const char* guid) {
    // On success the socket takes over fd and closes it when it is finalized, so a caller must not
    // close fd afterwards.
    GSocket* socket = g_socket_new_from_fd(fd, nullptr);
    if (!socket) return nullptr;
    GSocketConnection* stream = g_socket_connection_factory_create_connection(socket);
    g_object_unref(socket);
    // This call blocks until the authentication handshake is done, and the handshake needs both
    // ends to take part. The two ends of one pair therefore have to be connected from different
    // threads. The server side passes a guid, the client side passes null.
    GDBusConnection* connection =
        g_dbus_connection_new_sync(G_IO_STREAM(stream), guid, flags, nullptr, nullptr, nullptr);
    g_object_unref(stream);
    return connection;
}

// Answers Inhibit the way logind does: the write end of a pipe whose read
// end the test keeps, so it sees the lock released when the client closes it.
class FakeLogind {
public:
    enum class Answer { kLock, kRefuse, kBadHandle };
    struct Call {
        std::string what, who, why, mode;
        int lockReadEnd = -1;  // -1 when no lock was handed out
    };

    // Starts the server thread before connecting the client, because each side's handshake waits
    // for the other. The final wait makes sure the object is registered before a test can call
    // Inhibit, that context_ and loop_ are set before the destructor may use them, and that the
    // local promise, captured by reference, is still there when Serve fulfils it.
    FakeLogind() {
        int ends[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        std::promise<void> ready;
        std::future<void> isReady = ready.get_future();
        server_ = std::thread([this, fd = ends[0], &ready] { Serve(fd, ready); });
        client_ = ConnectOver(ends[1], G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT, nullptr);
        isReady.wait();
    }
    // The order matters: close the client, stop the loop, join the thread, and only then walk
    // calls_. After the join no other thread can touch calls_, so the walk needs no lock.
    ~FakeLogind() {
        if (client_) {
            g_dbus_connection_close_sync(client_, nullptr, nullptr);
            g_object_unref(client_);
        }
        // The quit is queued on the server's own context, so it runs once the loop is turning.
        // Calling g_main_loop_quit directly could come before g_main_loop_run, which would mark
        // the loop as running again and leave the join waiting forever.
        g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        }, loop_);
        server_.join();
        for (const Call& call : calls_)
            if (call.lockReadEnd >= 0) close(call.lockReadEnd);
    }

    // The connection stays owned by this object, and it is null when connecting failed.
    GDBusConnection* client() const { return client_; }
    // Takes effect from the next Inhibit that HandleCall processes.
    void SetAnswer(Answer answer) {
        std::lock_guard lock(mutex_);
        answer_ = answer;
    }
    // Returns a copy, so a test can inspect it while the server goes on recording. The descriptors
    // in it are the same numbers as in calls_ and are closed by the destructor, so callers must
    // not close them.
    std::vector<Call> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    void Serve(int fd, std::promise<void>& ready) {
        context_ = g_main_context_new();
        // GDBus delivers method calls to the context that was thread default when the object was
        // registered. Without this push HandleCall would be queued on the global context, which
        // this thread does not run, and Inhibit would get no answer.
        g_main_context_push_thread_default(context_);
        gchar* guid = g_dbus_generate_guid();
        GDBusConnection* server = ConnectOver(fd, G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_SERVER, guid);
        g_free(guid);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kManagerXml, nullptr);
        static const GDBusInterfaceVTable kVTable = {&FakeLogind::HandleCall, nullptr, nullptr, {}};
        // Zero is never a valid registration id, so it marks the case with no connection. The loop
        // still runs then, and the destructor can stop the thread in the usual way.
        guint registration = server ? g_dbus_connection_register_object(server, "/org/freedesktop/login1",
                                                                         node->interfaces[0], &kVTable, this,
                                                                         nullptr, nullptr)
                                    : 0;
        loop_ = g_main_loop_new(context_, FALSE);
        ready.set_value();
        g_main_loop_run(loop_);
        if (registration) g_dbus_connection_unregister_object(server, registration);
        g_dbus_node_info_unref(node);
        if (server) g_object_unref(server);
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }

    // Runs on the server thread. Every Inhibit is recorded before its reply is sent, so a test
    // that has returned from Create finds the call in calls().
    static void HandleCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<FakeLogind*>(data);
        ASSERT_STREQ(method, "Inhibit");
        const gchar *what, *who, *why, *mode;
        // The &s format borrows pointers into parameters; building the Call copies the texts into
        // strings that outlive the invocation.
        g_variant_get(parameters, "(&s&s&s&s)", &what, &who, &why, &mode);
        std::lock_guard lock(self->mutex_);
        Call call{what, who, why, mode};
        if (self->answer_ == Answer::kRefuse) {
            self->calls_.push_back(call);
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                                       "Permission denied");
            return;
        }
        int pipeEnds[2];
        ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
        GUnixFDList* list = g_unix_fd_list_new();
        // Appending duplicates the descriptor, so the original write end must be closed as well.
        // If it stayed open here, the pipe would never reach end-of-file and no release could be
        // seen.
        const gint index = g_unix_fd_list_append(list, pipeEnds[1], nullptr);
        close(pipeEnds[1]);
        call.lockReadEnd = pipeEnds[0];
        self->calls_.push_back(call);
        // The list holds one descriptor, so index is 0 and the bad answer is 7, which points past
        // the end of the list.
        const gint answered = self->answer_ == Answer::kBadHandle ? index + 7 : index;
        g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", answered), list);
        g_object_unref(list);
    }

    std::thread server_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* client_ = nullptr;
    std::mutex mutex_;
    Answer answer_ = Answer::kLock;
    std::vector<Call> calls_;
};

// Whether the client still holds the lock whose pipe read end this is: the
// pipe reaches end-of-file once every copy of the write end is closed.
bool LockReleased(int readEnd, int waitMilliseconds) {
    // A wait of 0 only looks at the present state. A closed write end is reported as a hang-up
    // even though only POLLIN is asked for, so poll returns 1 and the read below gives 0 bytes,
    // which counts as released. A timeout gives false.
    pollfd p{readEnd, POLLIN, 0};
    if (poll(&p, 1, waitMilliseconds) != 1) return false;
    char byte;
    return read(readEnd, &byte, 1) == 0;
}

// Diverts log messages into warnings for the length of a scope. The sink captures this object, so
// the destructor has to put the previous sink back.
class WarningCatcher {
public:
    WarningCatcher() {
        previous_ = SetLogSink([this](std::string_view message) { warnings.emplace_back(message); });
    }
    ~WarningCatcher() { SetLogSink(previous_); }
    std::vector<std::string> warnings;

private:
    LogSink previous_;
};

TEST(LogindPowerAssertionsTest, TakesAnIdleBlockLockAndReleasesItByClosing) {
    FakeLogind logind;
    ASSERT_NE(logind.client(), nullptr);
    LogindPowerAssertions assertions(logind.client());
    const PowerAssertionId id =
        assertions.Create(kPowerAssertionPreventUserIdleSystemSleep, kPowerAssertionLevelOn, "Reading with the pen");
    EXPECT_EQ(id, 1u);
    const auto calls = logind.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].what, "idle");
    EXPECT_EQ(calls[0].who, "Lexiscope");
    EXPECT_EQ(calls[0].why, "Reading with the pen");
    EXPECT_EQ(calls[0].mode, "block");
    EXPECT_FALSE(LockReleased(calls[0].lockReadEnd, 0));
    EXPECT_TRUE(assertions.Release(id));
    // Allows time because the server's descriptor list may drop its own copy of the write end
    // slightly after the reply has reached the client.
    EXPECT_TRUE(LockReleased(calls[0].lockReadEnd, 5000));
    EXPECT_FALSE(assertions.Release(id));  // already released
}

TEST(LogindPowerAssertionsTest, EachAssertionHasItsOwnIdAndLock) {
    FakeLogind logind;
    LogindPowerAssertions assertions(logind.client());
    const PowerAssertionId first = assertions.Create(kPowerAssertionPreventUserIdleSystemSleep, 255, "one");
    const PowerAssertionId second = assertions.Create(kPowerAssertionPreventUserIdleSystemSleep, 255, "two");
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    const auto calls = logind.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(assertions.Release(second));
    EXPECT_TRUE(LockReleased(calls[1].lockReadEnd, 5000));
    // Releasing the second lock must leave the first one held, and ids that were never handed out,
    // such as 0 and 77, are refused.
    EXPECT_FALSE(LockReleased(calls[0].lockReadEnd, 0));
    EXPECT_FALSE(assertions.Release(0));
    EXPECT_FALSE(assertions.Release(77));
}

TEST(LogindPowerAssertionsTest, DestroyingTheObjectReleasesWhatItHolds) {
    FakeLogind logind;
    {
        LogindPowerAssertions assertions(logind.client());
        EXPECT_EQ(assertions.Create(kPowerAssertionPreventUserIdleSystemSleep, 255, "kept"), 1u);
        EXPECT_FALSE(LockReleased(logind.calls().at(0).lockReadEnd, 0));
    }
    EXPECT_TRUE(LockReleased(logind.calls().at(0).lockReadEnd, 5000));
}

TEST(LogindPowerAssertionsTest, RefusalsAndBadAnswersGiveZero) {
    FakeLogind logind;
    LogindPowerAssertions assertions(logind.client());
    WarningCatcher catcher;
    logind.SetAnswer(FakeLogind::Answer::kRefuse);
    EXPECT_EQ(assertions.Create(kPowerAssertionPreventUserIdleSystemSleep, 255, "refused"), 0u);
    logind.SetAnswer(FakeLogind::Answer::kBadHandle);  // a handle outside the descriptor list
    EXPECT_EQ(assertions.Create(kPowerAssertionPreventUserIdleSystemSleep, 255, "bad handle"), 0u);
    EXPECT_EQ(logind.calls().size(), 2u);
    EXPECT_EQ(catcher.warnings.size(), 2u);
    // A type or level we do not support never reaches logind.
    EXPECT_EQ(assertions.Create("PreventSystemSleep", 255, "other type"), 0u);
    EXPECT_EQ(assertions.Create(kPowerAssertionPreventUserIdleSystemSleep, kPowerAssertionLevelOff, "off"), 0u);
    EXPECT_EQ(logind.calls().size(), 2u);
    EXPECT_EQ(catcher.warnings.size(), 4u);
    logind.SetAnswer(FakeLogind::Answer::kLock);
    // The four failed attempts used up no ids, so the first granted lock still gets 1.
    EXPECT_EQ(assertions.Create(kPowerAssertionPreventUserIdleSystemSleep, 255, "granted"), 1u);
}

TEST(LogindPowerAssertionsTest, ReasonsAreMadeValidDBusStrings) {
    FakeLogind logind;
    LogindPowerAssertions assertions(logind.client());
    const char kReason[] = "caf\xC3\xA9 \xFF end\0x";
    // The explicit length keeps the embedded NUL, where a plain C string would end. The array has
    // 14 bytes and the terminator is dropped, leaving 13. The FF byte and the NUL each become
    // U+FFFD (EF BF BD), while the valid two-byte C3 A9 is kept.
    const std::string reason(kReason, sizeof kReason - 1);
    EXPECT_EQ(assertions.Create(kPowerAssertionPreventUserIdleSystemSleep, 255, reason), 1u);
    ASSERT_EQ(logind.calls().size(), 1u);
    EXPECT_EQ(logind.calls()[0].why, "caf\xC3\xA9 \xEF\xBF\xBD end\xEF\xBF\xBDx");
}

TEST(PowerAssertionReasonTextTest, Cases) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"a\xC3", "a\xEF\xBF\xBD"},
        {std::string("\0", 1), "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) EXPECT_EQ(PowerAssertionReasonText(c.in), c.out) << c.in;
}

TEST(FakePowerAssertionsTest, RecordsAndReleases) {
    auto fake = std::make_shared<FakePowerAssertions>();
    // The default object is shared by the whole process, so the previous one is kept and put back
    // at the end of the test.
    auto previous = SetDefaultPowerAssertions(fake);
    const PowerAssertionId id = DefaultPowerAssertions()->Create("PreventUserIdleSystemSleep", 255, "why");
    EXPECT_EQ(id, 1u);
    ASSERT_EQ(fake->held.count(id), 1u);
    EXPECT_EQ(fake->held[id].reason, "why");
    EXPECT_TRUE(DefaultPowerAssertions()->Release(id));
    EXPECT_TRUE(fake->held.empty());
    fake->available = false;
    EXPECT_EQ(DefaultPowerAssertions()->Create("PreventUserIdleSystemSleep", 255, "why"), 0u);
    SetDefaultPowerAssertions(previous);
}

}  // namespace
