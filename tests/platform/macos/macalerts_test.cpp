/*
 * Checks the alert calls against scripted services that stand in for the real ones while a scope
 * object is alive. Each test installs a CMacScriptedServices through CMacServicesScope, then calls
 * macStopAlert, macStopAlertC or macResourceAlert. It then checks two things: the calls the
 * services recorded, and the line written to stderr. The two helpers build length-prefixed strings
 * and hand them over as unsigned bytes.
 */
#include "macos/macalerts.h"
#include "macos/macservices.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Prefixes the string with a one-byte count of its characters. For example, "Fatal Error!" has 12
// characters, so the result starts with byte 12 and is 13 bytes long.
std::string pascal(const std::string& s)
{
    return std::string(1, static_cast<char>(s.size())) + s;
}

// The pointer is only valid while the string it came from is alive and unchanged.
const unsigned char* bytes(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

} // namespace

TEST(MacStopAlert, ShowsExactlyTheCountedCharactersAndWritesOneStderrLine)
{
    CMacScriptedServices services;
    CMacServicesScope scope(services);
    // Bytes after the counted characters must not leak into the alert.
    const std::string title = pascal("Fatal Error!") + "JUNK";
    const std::string text = pascal("line one\nline two");

    testing::internal::CaptureStderr();
    macStopAlert(bytes(title), bytes(text));
    // The capture must be started before the alert and ended after it, or the stderr line is lost.
    const std::string err = testing::internal::GetCapturedStderr();

    const auto calls = services.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, MacServiceCall::kStopAlert);
    EXPECT_EQ(calls[0].title, "Fatal Error!");
    EXPECT_EQ(calls[0].text, "line one\nline two");
    // The recorded text keeps the newline, while the stderr line turns it into a space so the log
    // stays one line.
    EXPECT_EQ(err, "[alert] Fatal Error!: line one line two\n");
}

TEST(MacStopAlert, ZeroTerminatedTextsAreCutTo255Characters)
{
    CMacScriptedServices services;
    CMacServicesScope scope(services);
    const std::string longText(300, 'x');
    testing::internal::CaptureStderr();
    macStopAlertC("Out of Memory", longText.c_str());
    testing::internal::GetCapturedStderr();
    const auto calls = services.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].title, "Out of Memory");
    // The 300-character zero-terminated text reaches the services cut to 255 characters.
    EXPECT_EQ(calls[0].text, std::string(255, 'x'));
}

TEST(MacResourceAlert, Alert128AnswersTheScriptedButtonsThenCancel)
{
    CMacScriptedServices services;
    CMacServicesScope scope(services);
    services.pushAlertButton(2);
    // Scripted answers are used in the order pushed, so the calls below get 2, then 1, then cancel
    // once the script is empty.
    services.pushAlertButton(1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(macResourceAlert(128), 2);
    EXPECT_EQ(macResourceAlert(128), 1);
    EXPECT_EQ(macResourceAlert(128), kMacAlertCancelButton);   // script exhausted
    const std::string err = testing::internal::GetCapturedStderr();
    const auto calls = services.calls();
    ASSERT_EQ(calls.size(), 3u);
    for (const auto& call : calls)
    {
        EXPECT_EQ(call.kind, MacServiceCall::kResourceAlert);
        EXPECT_EQ(call.alertId, 128);
        EXPECT_FALSE(call.text.empty());
    }
    EXPECT_EQ(calls[0].result, 2);
    EXPECT_NE(err.find("[alert 128]"), std::string::npos);
}

TEST(MacResourceAlert, UnknownAlertCancelsWithoutAsking)
{
    CMacScriptedServices services;
    CMacServicesScope scope(services);
    services.pushAlertButton(1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(macResourceAlert(129), kMacAlertCancelButton);
    testing::internal::GetCapturedStderr();
    // Alert 129 never reaches the services, so the pushed button 1 is never used.
    EXPECT_TRUE(services.calls().empty());
}
