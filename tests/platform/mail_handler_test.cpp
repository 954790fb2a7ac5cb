// The mailto: URI of a message and the fake handler.
#include "platform/mail_handler.h"

#include <gtest/gtest.h>

using namespace lexiscope::platform;

namespace {

TEST(MailHandlerTest, EncodesEveryPartOfTheUri) {
    MailMessage m;
    m.subject = "Support Request(2026/12/14 10:00:00)";
    m.body = "Line 1\nA&B=C?D\n";
    // The question mark and equals sign are escaped, so an address cannot add a field of its own
    // to the URI.
    m.recipients = {"help@example.com", "x@y.org?cc=evil@z.com"};
    // The path is encoded twice, once as a file URI and once as a query value, so its space
    // becomes %20 and then %2520. The relative path is left out.
    m.attachments = {"/tmp/a b.log", "relative/ignored.txt"};
    EXPECT_EQ(MailtoUri(m),
              "mailto:help%40example.com,x%40y.org%3Fcc%3Devil%40z.com"
              "?subject=Support%20Request%282026%2F12%2F14%2010%3A00%3A00%29"
              "&body=Line%201%0D%0AA%26B%3DC%3FD%0D%0A"
              "&attach=file%3A%2F%2F%2Ftmp%2Fa%2520b.log");
}

TEST(MailHandlerTest, LeavesOutAnEmptySubject) {
    MailMessage m;
    // The body field is written even when it is empty.
    EXPECT_EQ(MailtoUri(m), "mailto:?body=");
}

TEST(MailHandlerTest, TheFakeRecordsWhatItWasGiven) {
    auto fake = std::make_shared<FakeMailHandler>();
    auto previous = SetDefaultMailHandler(fake);
    MailMessage m;
    m.body = "hello";
    EXPECT_TRUE(DefaultMailHandler()->Compose(m));
    ASSERT_EQ(fake->composed.size(), 1u);
    EXPECT_EQ(fake->composed[0].body, "hello");
    fake->available = false;
    EXPECT_FALSE(DefaultMailHandler()->CanCompose());
    EXPECT_FALSE(DefaultMailHandler()->Compose(m));
    // The default is shared by the whole process, so the earlier handler is put back.
    SetDefaultMailHandler(previous);
}

}  // namespace
