/*
 * Checks how a program's path becomes the Exec value of a desktop entry, and that the autostart
 * entry runs it with --watch.
 */
#include "engine/autostart_entry.h"

#include <gtest/gtest.h>

#include <string>

namespace vestrel {
namespace {

TEST(AutostartEntry, TheExecutableIsQuotedAsDesktopEntriesAsk) {
    // A double quote becomes \" and then \\", a backslash ends up as four. A percent sign is
    // doubled, as a single one would begin a field code, but needs no quotes.
    const struct {
        std::string path, exec;
    } cases[] = {
        {"/usr/bin/vestrel", "/usr/bin/vestrel"},
        {"/home/u/My Tools/vestrel", R"("/home/u/My Tools/vestrel")"},
        {"/opt/100%/vestrel", "/opt/100%%/vestrel"},
        {"/opt/it's/vestrel", R"("/opt/it's/vestrel")"},
        // Escaped inside the quotes, then each backslash doubled as in every value.
        {R"(/a"b$c`d\e/vestrel)", R"("/a\\"b\\$c\\`d\\\\e/vestrel")"},
        {"/a\nb/vestrel", R"("/a\nb/vestrel")"},
        {"/opt/vestr\xc3\xa9l/vestrel", "/opt/vestr\xc3\xa9l/vestrel"},
    };
    for (const auto& c : cases) EXPECT_EQ(execArgument(c.path), c.exec) << c.path;
}

TEST(AutostartEntry, StartsTheProgramWatching) {
    const std::string text = autostartEntryText("/home/u/My Tools/vestrel");
    EXPECT_TRUE(text.starts_with("[Desktop Entry]\nType=Application\n")) << text;
    // The path has a space to show that the quotes close before --watch, which stays a separate
    // argument.
    EXPECT_NE(text.find("\nExec=\"/home/u/My Tools/vestrel\" --watch\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\nName=Vestrel\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace vestrel
