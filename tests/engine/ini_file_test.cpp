/*
 * Checks how settings are read and written through IniFile, on real files in a temporary folder.
 * The fixture's file system can be told to fail and counts bytes read, replacements and rewrites
 * in place, so the tests see how a result came about as well as the bytes on disk. Many reads are
 * also put to findIniValue, which must find the same value in the text alone. One rule runs
 * through the tests of writing: a save takes effect as a whole, or it throws an Error and leaves
 * the bytes as they were.
 */
#include "engine/ini_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "engine/error.h"
#include "platform/posix_file_system.h"
#include "tests/support/file_test_support.h"

namespace vestrel {
namespace {

using namespace std::string_literals;
using testing::FaultyFileSystem;
using testing::readBytes;
using testing::runUnprivileged;
using testing::TemporaryDirectory;
using testing::writeBytes;

class IniFileTest : public ::testing::Test {
  protected:
    // The order of these members counts, since C++ initializes them as declared: the path needs
    // the folder, and the IniFile needs both the path and the file system.
    TemporaryDirectory dir_;
    std::string path_ = dir_ / "vestrel.INI";
    FaultyFileSystem fs_;
    IniFile ini_{path_, fs_};

    std::string read(const std::string& content, const std::string& section,
                     const std::string& key) {
        writeBytes(path_, content);
        // The text <default> occurs in no file here, so a value that is missing can be told from
        // one that is empty.
        std::string value = ini_.readString(section, key, "<default>");
        // A text read once from a descriptor reads as the file does.
        EXPECT_EQ(findIniValue(content, section, key).value_or("<default>"), value);
        return value;
    }

    // The write must fail with the full path and leave the bytes as they were.
    void expectRefused(const std::string& value = "x") {
        const std::string before = readBytes(path_);
        try {
            ini_.writeString("Opts", "Nsecs", value);
            // Without this a write that succeeds would skip the catch block, and the check of the
            // message would not be made.
            ADD_FAILURE() << "the write went through";
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), "Unable to write to " + path_);
        }
        EXPECT_EQ(readBytes(path_), before);
    }
};

TEST_F(IniFileTest, OpeningTouchesNothingAndAMissingFileGivesDefaults) {
    EXPECT_EQ(ini_.path(), path_);
    EXPECT_EQ(ini_.readString("Opts", "Nsecs", "60"), "60");
    EXPECT_FALSE(std::filesystem::exists(path_));
}

// One file content and the value expected from it; <default> stands for no value found.
struct ReadCase {
    const char* what;
    std::string content;
    std::string expected;
};

TEST_F(IniFileTest, ReadsByThePrivateProfileRules) {
    // The cases with NUL bytes need the s suffix, which keeps the text after the first NUL. Their
    // literals are split before the 2, because \0 followed by a digit would be read as one longer
    // octal escape.
    const ReadCase cases[] = {
        {"plain", "[Opts]\nNsecs=120\n", "120"},
        {"names regardless of case", "[oPTS]\nnsECS=120\n", "120"},
        {"blanks around names and value", "  [ Opts ]  \n \t Nsecs \t=  120 \t\n", "120"},
        {"CR LF line ends", "[Start]\r\nDir1=a\r\n[Opts]\r\nNsecs=120\r\n", "120"},
        {"no LF at the end", "[Opts]\nNsecs=120", "120"},
        {"an empty value is a value", "[Opts]\nNsecs=\n", ""},
        {"'=' and quotes inside a value", "[Opts]\nNsecs=\"a=b\"\n", "\"a=b\""},
        {"first key of the name", "[Opts]\nNsecs=1\nNsecs=2\n", "1"},
        {"first section of the name", "[Opts]\nA=1\n[Start]\n[Opts]\nNsecs=2\n", "<default>"},
        {"key of another section", "[Start]\nNsecs=1\n[Opts]\nA=1\n", "<default>"},
        {"key before any section", "Nsecs=1\n[Opts]\n", "<default>"},
        {"comment", "[Opts]\n;Nsecs=1\n", "<default>"},
        {"line without '='", "[Opts]\nNsecs\nNsecs 7\nNsecs=3\n", "3"},
        {"'[' without ']' is no section", "[Start]\n[Opts\nNsecs=1\n", "<default>"},
        {"'[' without ']' ends no section", "[Opts]\n[junk\nNsecs=3\n", "3"},
        {"blank lines and junk", "\n\n\x01\x02\xff\n[Opts]\n\n = \n\0\0\nNsecs=5\n"s, "5"},
        {"NUL inside a value",
         "[Opts]\nNsecs=1\0"
         "2\n"s,
         "1\0"
         "2"s},
    };
    for (const ReadCase& c : cases)
        EXPECT_EQ(read(c.content, "Opts", "Nsecs"), c.expected) << c.what;
}

// Far past the 1023 characters the format once cut values to.
std::string longIgnoreList(std::size_t length) {
    // Each pattern carries the list's length so far, as in *.tmp0;*.tmp7;*.tmp14; so no two are
    // alike, and a piece lost or repeated in the middle would show. The last pattern is cut to
    // meet the length exactly.
    std::string list;
    while (list.size() < length) list += "*.tmp" + std::to_string(list.size()) + ";";
    return list.substr(0, length);
}

TEST_F(IniFileTest, ValuesArriveWhole) {
    // The lengths lie around 1023 because a cut there would lose something different in each case.
    // With a blank as the 1023rd character, a cut value would also lose that blank to trimming and
    // come back as 1022 characters.
    const std::string x1023(1023, 'x');
    std::string e1100;
    for (int i = 0; i < 1100; ++i) e1100 += "\xc3\xa9";  // é, two bytes each
    const ReadCase cases[] = {
        {"exactly 1023", x1023, x1023},
        {"longer", x1023 + "yyyy", x1023 + "yyyy"},
        {"two-byte characters", e1100, e1100},
        {"trailing blanks far out", x1023 + std::string(5000, ' '), x1023},
        {"blank after 1022", std::string(1022, 'x') + " y", std::string(1022, 'x') + " y"},
        {"a megabyte", std::string(1000 * 1000, 'z'), std::string(1000 * 1000, 'z')},
    };
    for (const ReadCase& c : cases) {
        // A further key follows, so the value has to end at its own line end and not at the end of
        // the file. Blanks at its end are dropped, even 5000 of them.
        EXPECT_EQ(read("[Opts]\nWav=" + c.content + "\nNsecs=5\n", "Opts", "Wav"), c.expected)
            << c.what;
    }
}

// What is written is what is read, whatever its length and bytes.
TEST_F(IniFileTest, EveryValueWrittenReadsBackIdentical) {
    // A list whose first 1023 characters end in ";*" once read back as
    // "ignore everything".
    const std::string endsInStarAtTheOldCut = longIgnoreList(1021) + ";*.bak;*.old";
    // Counting from 0, characters 1021 and 1022 are the last two of the first 1023, so the list
    // really has its star where the case needs it.
    ASSERT_EQ(endsInStarAtTheOldCut.substr(1021, 2), ";*");
    const std::pair<const char*, std::string> cases[] = {
        {"2,000 characters", longIgnoreList(2000)},
        {"40,000 characters", longIgnoreList(40000)},
        {"';*' at the old cut", endsInStarAtTheOldCut},
        {"bytes that are not UTF-8", "/srv/caf\xe9/\xff\xfe\x80 \x01x"},
        {"a long command", "notify-send Vestrel \"$(head -c 100 -)\" && " + std::string(3000, 'a')},
        {"NUL and '=' inside", "a\0b=c"s},
        {"blanks inside", "a \t\r b"},
    };
    for (const auto& [what, value] : cases) {
        // The cases are written over one another in one file, so a long value also has to give way
        // to a shorter one without leaving a remainder.
        ini_.writeString("Opts", "Ignore", value);
        EXPECT_EQ(ini_.readString("Opts", "Ignore", "<default>"), value) << what;
    }
}

TEST_F(IniFileTest, AValueWithALineBreakIsRefusedByName) {
    writeBytes(path_, "[Start]\nDir1=/old\n");
    // Written as they stand, these values would turn into lines of their own: the first would open
    // a section, the second would set Nsecs.
    for (const std::string value : {"/a\n[Opts]", "/a\r\nNsecs=1", "\n"}) {
        try {
            // The good value comes first on purpose. Nsecs=5 must not reach the file either, so
            // the values have to be checked before anything is written.
            ini_.writeValues({{"Opts", "Nsecs", "5"}, {"Start", "Dir1", value}});
            ADD_FAILURE() << "written: " << value;
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), "Unable to write to " + path_ +
                                    ": the value of Dir1 in [Start] holds a line break");
        }
        EXPECT_EQ(readBytes(path_), "[Start]\nDir1=/old\n");  // nor is any other value written
    }
}

TEST_F(IniFileTest, HostileFilesReadWithoutCrashOrExcess) {
    // A fixed seed gives the same junk in each run, so a failure can be repeated.
    std::mt19937 random(97);
    std::string junk(300 * 1000, '\0');
    for (char& c : junk) c = static_cast<char>(random());
    // The junk has no line feed at its end, so one is put before the section; otherwise the header
    // would be part of the junk's last line.
    EXPECT_EQ(read(junk + "\n[Opts]\nNsecs=42\n", "Opts", "Nsecs"), "42");
    EXPECT_EQ(read(junk, "Opts", "Nsecs"), "<default>");

    // Names far too long for any key, and a line of blanks before the '='.
    EXPECT_EQ(read("[" + std::string(400000, 'O') + "]\nNsecs=1\n[Opts]\n" +
                       std::string(400000, 'N') + "=2\nNsecs" + std::string(100000, ' ') + "=3\n",
                   "Opts", "Nsecs"),
              "3");

    // Reading stops at the value: the rest of the file is never read.
    fs_.bytesRead = 0;
    EXPECT_EQ(read("[Opts]\nNsecs=7\n" + std::string(900 * 1000, 'j'), "Opts", "Nsecs"), "7");
    // The file is over 900,000 bytes long, and the bound allows 64 KiB of it. Only readString goes
    // through the counting file system; findIniValue is handed the text.
    EXPECT_LE(fs_.bytesRead, 64u * 1024);

    // ... and at the end of the first section of the name.
    fs_.bytesRead = 0;
    EXPECT_EQ(read("[Opts]\nA=1\n[Start]\n" + std::string(900 * 1000, '\n'), "Opts", "Nsecs"),
              "<default>");
    // A key that is missing from the first [Opts] is settled once [Start] begins, so the long run
    // of empty lines after it need not be read.
    EXPECT_LE(fs_.bytesRead, 64u * 1024);
}

TEST_F(IniFileTest, AHugeFileIsReadOnlyToItsLimitAndNeverRewritten) {
    writeBytes(path_, "[Opts]\nA=1\n");
    ASSERT_EQ(::truncate(path_.c_str(), 4LL << 30), 0);  // sparse: 4 GB of NULs after the key
    EXPECT_EQ(ini_.readString("Opts", "A", ""), "1");
    fs_.bytesRead = 0;
    // Nsecs is not in the file, so the search goes as far as it may. The limit stops it, where A
    // above was found in the first few bytes.
    EXPECT_EQ(ini_.readString("Opts", "Nsecs", "60"), "60");
    EXPECT_LE(fs_.bytesRead, IniFile::kMaxSize + 64 * 1024);
    // Saving means writing back everything else in the file. Only the first part of this one can
    // be read, so a save would lose the rest and has to be refused.
    EXPECT_THROW(ini_.writeString("Opts", "A", "2"), Error);
    EXPECT_EQ(std::filesystem::file_size(path_), 4ULL << 30);
    EXPECT_EQ(ini_.readString("Opts", "A", ""), "1");
    // The size in the message is 4 times 2 to the 30th, the length the file was given above.
    EXPECT_EQ(ini_.tooLargeMessage(),
              "The settings file " + path_ +
                  " is too large: 4294967296 bytes, more than its limit of 16 MiB. Only its "
                  "first 16 MiB are read, and no setting can be saved in it");
}

// Padding of comment lines that brings a file to the given size.
std::string commentsOf(std::size_t size) {
    std::string padding;
    // A full line is 1003 bytes. The loop stops while at least one byte is still free, and the
    // last line fills it: for 2006 bytes it adds one full line, then 1002 semicolons and a line
    // feed. The size must be at least 1, since the subtraction is unsigned.
    const std::string line = "; " + std::string(1000, '-') + "\n";
    while (padding.size() + line.size() < size) padding += line;
    padding += std::string(size - padding.size() - 1, ';') + "\n";
    return padding;
}

TEST_F(IniFileTest, AFileOfSeveralMegabytesIsReadAndSavedWhole) {
    // The padding puts [Opts] more than 2 MiB into the file, so both the read and the save have to
    // get past it.
    const std::string head = "[Start]\nDir1=/a\n" + commentsOf(2 * 1024 * 1024);
    writeBytes(path_, head + "[Opts]\nNsecs=5\nIgnore=*.tmp\n");
    EXPECT_EQ(ini_.readString("Opts", "Ignore", ""), "*.tmp");
    EXPECT_EQ(ini_.tooLargeMessage(), std::nullopt);
    ini_.writeValues({{"Opts", "Ignore", "*.part"}, {"Opts", "AutoStart", "1"}});
    // Compared with == inside EXPECT_TRUE, so that a failure does not print megabytes of text.
    EXPECT_TRUE(readBytes(path_) == head + "[Opts]\nNsecs=5\nIgnore=*.part\nAutoStart=1\n");
}

TEST_F(IniFileTest, AtTheLimit) {
    // The 7 and the 10 taken off below are the lengths of "[Opts]\n" and "Nsecs=1234", which
    // brings the file to the limit exactly.
    const std::size_t limit = IniFile::kMaxSize;
    // A file of exactly the limit is read to its last line, LF or not.
    writeBytes(path_, "[Opts]\n" + commentsOf(limit - 7 - 10) + "Nsecs=1234");
    ASSERT_EQ(std::filesystem::file_size(path_), limit);
    EXPECT_EQ(ini_.readString("Opts", "Nsecs", ""), "1234");
    EXPECT_EQ(ini_.tooLargeMessage(), std::nullopt);

    EXPECT_EQ(findIniValue(readBytes(path_), "Opts", "Nsecs"), "1234");

    // A line the limit cuts is not read: its value would arrive cut.
    writeBytes(path_, "[Opts]\n" + commentsOf(limit - 7 - 10) + "Nsecs=12345\n");
    // This file is two bytes too long, and its first 16 MiB end in "Nsecs=1234". Taking that for
    // the line would give 1234 where the file says 12345, so the default is the right answer.
    EXPECT_EQ(ini_.readString("Opts", "Nsecs", "<default>"), "<default>");
    EXPECT_EQ(findIniValue(readBytes(path_), "Opts", "Nsecs"), std::nullopt);
    EXPECT_NE(ini_.tooLargeMessage(), std::nullopt);

    // A value that would take the file past the limit is refused by name.
    writeBytes(path_, "[Opts]\n" + commentsOf(limit - 100));
    const std::string before = readBytes(path_);
    try {
        // 93 bytes are free below the limit. Nsecs=5 takes 8 of them and would fit, but the line
        // for Ignore needs 108, so Ignore is the one named. Neither is written.
        ini_.writeValues({{"Opts", "Nsecs", "5"}, {"Opts", "Ignore", std::string(100, 'x')}});
        ADD_FAILURE() << "written";
    } catch (const Error& e) {
        EXPECT_EQ(e.what(), "Unable to write to " + path_ +
                                ": the value of Ignore in [Opts] would make the file larger "
                                "than 16 MiB");
    }
    EXPECT_TRUE(readBytes(path_) == before);
}

TEST_F(IniFileTest, WritesFromScratchWithLfAndNoBlankLines) {
    ini_.writeString("Start", "Dir1", "/a/");
    ini_.writeString("Start", "Dir2", "");
    ini_.writeString("Opts", "Nsecs", "        60");
    ini_.writeBool("Opts", "AutoStart", true);
    // Section and key are matched regardless of case, so this changes the first Dir1 and adds no
    // second one. The header keeps its spelling, while the key's line is written anew with the
    // name given here.
    ini_.writeString("start", "DIR1", "/b");
    EXPECT_EQ(readBytes(path_), "[Start]\nDIR1=/b\nDir2=\n[Opts]\nNsecs=        60\nAutoStart=1\n");
    // The blanks before 60 are in the file as written, and reading drops them.
    EXPECT_EQ(ini_.readString("Opts", "Nsecs", ""), "60");
}

TEST_F(IniFileTest, WritingKeepsEverythingElseAsItWas) {
    writeBytes(path_,
               "; hand-made\r\n[Start]\r\nDir1=/old\r\n\r\n[Opts]\r\nWav=/s.wav\r\nno equals\r\n"
               "; trailing comment\r\n\r\n[Other]\r\nNsecs=keep\r\n[Opts]\r\nNsecs=ignored\r\n"
               "last line");
    // The replaced line ends in a plain LF, while the lines around it keep their CR LF. The other
    // writes touch no existing line but the last, which had no line end and gets one before the
    // new section.
    ini_.writeString("Start", "Dir1", "/new");
    ini_.writeString("Opts", "Nsecs", "        10");  // a new key after the last one of Opts
    ini_.writeString("Extra", "K", "v");              // a new section at the end
    EXPECT_EQ(readBytes(path_),
              "; hand-made\r\n[Start]\r\nDir1=/new\n\r\n[Opts]\r\nWav=/s.wav\r\nno equals\r\n"
              "Nsecs=        10\n; trailing comment\r\n\r\n[Other]\r\nNsecs=keep\r\n[Opts]\r\n"
              "Nsecs=ignored\r\nlast line\n[Extra]\nK=v\n");
    // The new key went into the first [Opts], the one that reading uses. In the second section it
    // would have been saved but not found.
    EXPECT_EQ(ini_.readString("Opts", "Nsecs", ""), "10");
}

// Texts whose blanks at the ends or quotes around them reading would drop go
// into quotes; every other text is written as it stands.
TEST_F(IniFileTest, TextsReadBackWholeAndAreQuotedOnlyWhenTheyMustBe) {
    // Reading takes off outer blanks and then one pair of matching quotes. So a blank at either
    // end or a matching pair calls for quotes around the text, while a single quote mark or two
    // that differ are left alone.
    const std::pair<std::string, std::string> cases[] = {
        {"/srv/in", "Dir1=/srv/in"},
        {"", "Dir1="},
        {"caf\xe9 \x01", "Dir1=caf\xe9 \x01"},
        {"a \"b\" c", "Dir1=a \"b\" c"},
        {"'half", "Dir1='half"},
        {"\"mixed'", "Dir1=\"mixed'"},
        {" /lead", "Dir1=\" /lead\""},
        {"/trail  ", "Dir1=\"/trail  \""},
        {"\t/tab\t", "Dir1=\"\t/tab\t\""},
        {" ", "Dir1=\" \""},
        {"\"in quotes\"", "Dir1=\"\"in quotes\"\""},
        {"'single'", "Dir1=\"'single'\""},
        {"\"", "Dir1=\""},
    };
    for (const auto& [text, line] : cases) {
        // Without the file from the case before, the bytes compared are those of this one write.
        std::filesystem::remove(path_);
        ini_.writeText("Start", "Dir1", text);
        EXPECT_EQ(readBytes(path_), "[Start]\n" + line + "\n") << text;
        // Text that was in quotes already gets a second pair: reading removes the outer one and
        // leaves the quotes that belong to the text.
        EXPECT_EQ(ini_.readText("Start", "Dir1", "<default>"), text) << line;
    }
    // Quotes written by hand, as the Windows profile functions read them.
    EXPECT_EQ(read("[Start]\nDir1= '/srv/x' \n", "Start", "Dir1"), "'/srv/x'");
    // The same line read in two ways: readString leaves the quotes on, readText takes them off,
    // single ones as well as double.
    EXPECT_EQ(ini_.readText("Start", "Dir1", ""), "/srv/x");
    EXPECT_EQ(ini_.readText("Start", "Dir2", "<default>"), "<default>");
}

TEST_F(IniFileTest, BoolsAreWholeNumbers) {
    const std::pair<const char*, bool> cases[] = {
        {"1", true},   {"2", true},   {"-1", true}, {"0x1", true},
        {"$10", true}, {" 7 ", true}, {"0", false}, {"0x0", false},
    };
    for (const auto& [text, expected] : cases) {
        writeBytes(path_, std::string("[Opts]\nAutoStart=") + text + "\n");
        // The default is the opposite of what is expected, so falling back to it cannot pass for a
        // number that was read. Both 0x and $ introduce hexadecimal digits.
        EXPECT_EQ(ini_.readBool("Opts", "AutoStart", !expected), expected) << text;
    }
    for (const char* unusable : {"", "abc", "1.0", "0x", "99999999999"}) {
        writeBytes(path_, std::string("[Opts]\nAutoStart=") + unusable + "\n");
        // Text that is no whole number, or one too large, counts as no value. Asking with both
        // defaults shows that the default comes back, and not a fixed answer.
        EXPECT_FALSE(ini_.readBool("Opts", "AutoStart", false)) << unusable;
        EXPECT_TRUE(ini_.readBool("Opts", "AutoStart", true)) << unusable;
    }
    ini_.writeBool("Opts", "AutoStart", false);
    EXPECT_EQ(readBytes(path_), "[Opts]\nAutoStart=0\n");
}

TEST_F(IniFileTest, AFailingWriteLeavesTheFileAsItWas) {
    writeBytes(path_, "[Opts]\nNsecs=5\n");
    // One fault is set at a time and taken back before the next, so each refusal has a single
    // cause.
    fs_.fileReadOnly = true;  // root writes anything, so read-only is injected
    expectRefused();
    fs_.fileReadOnly = false;

    // Zero lets no replacement through; -1 switches this fault off again.
    fs_.replacesBeforeFailure = 0;  // a full disk
    expectRefused();
    fs_.replacesBeforeFailure = -1;

    fs_.readFails = true;  // what cannot be read cannot be kept
    expectRefused();
    // None of the refused writes so far may have replaced the file, the one that could not read it
    // included.
    EXPECT_EQ(fs_.replaces, 0);
    fs_.readFails = false;

    // With no file there is nothing to rewrite in place, and the folder takes no new one, so both
    // ways of saving are closed.
    std::filesystem::remove(path_);
    fs_.directoryReadOnly = true;  // no file yet and none may be created
    expectRefused();
    EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(IniFileTest, OnlyAClosedDirectoryGetsTheFileRewrittenInPlace) {
    writeBytes(path_, "[Opts]\nNsecs=5\n");
    struct stat before {};
    ASSERT_EQ(::stat(path_.c_str(), &before), 0);
    fs_.directoryReadOnly = true;
    // The first value makes the file longer and the second makes it shorter, 29 bytes and then 15.
    // A rewrite in place that did not cut the file would leave 14 old bytes at its end.
    ini_.writeString("Opts", "Nsecs", "123456789012345");
    EXPECT_EQ(readBytes(path_), "[Opts]\nNsecs=123456789012345\n");
    ini_.writeString("Opts", "Nsecs", "1");
    EXPECT_EQ(readBytes(path_), "[Opts]\nNsecs=1\n");
    EXPECT_EQ(fs_.inPlaceRewrites, 2);
    EXPECT_EQ(fs_.replaces, 0);
    struct stat after {};
    ASSERT_EQ(::stat(path_.c_str(), &after), 0);
    // The same inode shows that the file itself was rewritten. A replacement would have put a new
    // file under the name.
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(IniFileTest, AtomicWritesKeepPermissionsAndLeaveNoTemporaryFile) {
    writeBytes(path_, "[Opts]\n");
    // A replacement is a new file with permissions of its own, so the old ones have to be carried
    // over. This mode is unlike the usual default, which makes a loss visible.
    ASSERT_EQ(::chmod(path_.c_str(), 0640), 0);
    ini_.writeString("Opts", "Nsecs", "5");
    struct stat info {};
    ASSERT_EQ(::stat(path_.c_str(), &info), 0);
    // The mask leaves out the bits for the file's type, which st_mode holds as well.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(fs_.replaces, 1);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_.path()))
        ++entries;
    // Just the settings file itself: the temporary one has taken its name and nothing else is
    // left.
    EXPECT_EQ(entries, 1);
}

TEST_F(IniFileTest, ManyValuesAreOneReplacementKeepingTheRules) {
    writeBytes(path_, "; mine\r\n[opts]\r\nNSECS=5\r\nFuture=yes\r\n[Other]\r\nx=1\r\n");
    // Dir1 is given twice in different case. The later value wins but stays in the earlier one's
    // place, so DIR1=/c comes before Dir2. [Start] is not in the file and goes to the end, though
    // it is named first.
    ini_.writeValues({{"Start", "Dir1", "/a"},
                      {"Opts", "Nsecs", "        60"},
                      {"Opts", "AutoStart", iniBoolText(true)},
                      {"Start", "Dir2", "/b"},
                      {"start", "DIR1", "/c"}});
    EXPECT_EQ(fs_.replaces, 1);
    EXPECT_EQ(readBytes(path_),
              "; mine\r\n[opts]\r\nNsecs=        60\nFuture=yes\r\nAutoStart=1\n[Other]\r\nx=1\r\n"
              "[Start]\nDIR1=/c\nDir2=/b\n");
    ini_.writeValues({});
    EXPECT_EQ(fs_.replaces, 2);  // even no change is a save: the file is made if missing
}

// The name of a temporary file that a write of the file at path made.
std::string temporaryOf(const std::string& path, const std::string& maker) {
    // For /d/vestrel.INI and the maker 123-0 this gives /d/.vestrel.INI.tmp-123-0. The maker is a
    // process id, a hyphen and a number.
    const auto slash = path.rfind('/');
    return path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".tmp-" + maker;
}

// A process id that belonged to a real process which has ended.
pid_t deadProcess() {
    const pid_t child = ::fork();
    // _exit leaves at once, without running the exit handlers or flushing the buffers the child
    // copied from the test. The parent then waits, because an ended child that is not waited for
    // still holds its id.
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST_F(IniFileTest, LeftoversOfKilledWritesAndNothingElseAreRemoved) {
    writeBytes(path_, "[Opts]\nNsecs=5\n");
    const std::string dead = std::to_string(deadProcess());
    const std::string alive = std::to_string(::getpid());
    const std::string removed[] = {dead + "-0", dead + "-17"};
    // Near misses of the pattern: a missing part, a letter too many, a second hyphen, something
    // after the number, and an id too large for a process. Only a whole match by a process that is
    // gone may be removed.
    const std::string keptFiles[] = {
        alive + "-0",  // its maker may be writing it still
        dead,         dead + "-",      dead + "-0x", "-0", "x" + dead + "-0", dead + "-0.bak",
        dead + "--0", "99999999999-0",
    };
    for (const std::string& maker : removed) writeBytes(temporaryOf(path_, maker), "x");
    for (const std::string& maker : keptFiles) writeBytes(temporaryOf(path_, maker), "x");
    const std::string others[] = {
        dir_ / ("vestrel.INI.tmp-" + dead + "-0"),   // no leading dot
        dir_ / (".vestrel.ini.tmp-" + dead + "-0"),  // another file's
        dir_ / (".other.INI.tmp-" + dead + "-0"),
    };
    for (const std::string& other : others) writeBytes(other, "x");
    // The two names fit and the process is gone, but one is a folder and the other a link, and
    // only plain files count as leftovers.
    std::filesystem::create_directory(temporaryOf(path_, dead + "-1"));
    std::filesystem::create_symlink(path_, temporaryOf(path_, dead + "-2"));
    // Only root can give a file to another user, so that part is left out for anyone else.
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        writeBytes(temporaryOf(path_, dead + "-3"), "x");
        testing::giveToNobody(temporaryOf(path_, dead + "-3"));  // another user's
    }

    ini_.removeLeftovers();
    for (const std::string& maker : removed)
        EXPECT_FALSE(std::filesystem::exists(temporaryOf(path_, maker))) << maker;
    for (const std::string& maker : keptFiles)
        EXPECT_TRUE(std::filesystem::exists(temporaryOf(path_, maker))) << maker;
    for (const std::string& other : others) EXPECT_TRUE(std::filesystem::exists(other)) << other;
    EXPECT_TRUE(std::filesystem::is_directory(temporaryOf(path_, dead + "-1")));
    EXPECT_TRUE(std::filesystem::is_symlink(temporaryOf(path_, dead + "-2")));
    // The file is made only when the test runs as root, and then it has to stay. Otherwise it was
    // not created, so its existence equals asRoot in both cases.
    EXPECT_EQ(std::filesystem::exists(temporaryOf(path_, dead + "-3")), asRoot);
    // One of the leftover names is a link to the settings file, which must not have been harmed
    // through it.
    EXPECT_EQ(readBytes(path_), "[Opts]\nNsecs=5\n");

    // Through a link, the leftovers lie beside the file it names.
    std::filesystem::create_directory(dir_ / "real");
    // The path is now a relative link to a file that does not exist. The leftovers have to be
    // sought beside that target, by the target's name.
    std::filesystem::remove(path_);
    std::filesystem::create_symlink("real/target.ini", path_);
    writeBytes(temporaryOf(dir_ / "real/target.ini", dead + "-0"), "x");
    ini_.removeLeftovers();
    EXPECT_FALSE(std::filesystem::exists(temporaryOf(dir_ / "real/target.ini", dead + "-0")));
}

TEST_F(IniFileTest, WritesThroughSymbolicLinks) {
    std::filesystem::create_directory(dir_ / "real");
    writeBytes(dir_ / "real/target.ini", "[Opts]\nNsecs=5\n");
    std::filesystem::create_symlink("real/target.ini", dir_ / "hop");  // relative
    std::filesystem::create_symlink(dir_ / "hop", path_);              // absolute, to a link
    // The path leads over two links to the file. Replacing the path itself would turn the first
    // link into a plain file and leave the target as it was, so the write has to go to the end of
    // the chain.
    ini_.writeString("Opts", "Nsecs", "9");
    EXPECT_TRUE(std::filesystem::is_symlink(path_));
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "hop"));
    EXPECT_EQ(readBytes(dir_ / "real/target.ini"), "[Opts]\nNsecs=9\n");

    // A link whose file does not exist yet gets it created.
    std::filesystem::remove(dir_ / "real/target.ini");
    // The links now lead to nothing, which counts as a file still to be made and not as a failure.
    ini_.writeString("Opts", "Nsecs", "3");
    EXPECT_TRUE(std::filesystem::is_symlink(path_));
    EXPECT_EQ(readBytes(dir_ / "real/target.ini"), "[Opts]\nNsecs=3\n");
}

TEST_F(IniFileTest, SomethingOtherThanAFileIsNeitherReadNorReplaced) {
    ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);  // opening it for reading would block
    // A settings path that is no plain file reads like a missing one, so the default comes back.
    // Saving to it throws, and the thing itself stays in place.
    EXPECT_EQ(ini_.readString("Opts", "Nsecs", "60"), "60");
    EXPECT_THROW(ini_.writeString("Opts", "Nsecs", "5"), Error);
    EXPECT_TRUE(std::filesystem::is_fifo(path_));

    std::filesystem::remove(path_);
    std::filesystem::create_directory(path_);
    EXPECT_EQ(ini_.readString("Opts", "Nsecs", "60"), "60");
    EXPECT_THROW(ini_.writeString("Opts", "Nsecs", "5"), Error);
    EXPECT_TRUE(std::filesystem::is_directory(path_));

    std::filesystem::remove(path_);
    // The link names itself, so following it comes to no end and the system reports an error.
    std::filesystem::create_symlink(path_, path_);  // a loop
    EXPECT_EQ(ini_.readString("Opts", "Nsecs", "60"), "60");
    EXPECT_THROW(ini_.writeString("Opts", "Nsecs", "5"), Error);
}

// The same refusals against the real permissions, as an unprivileged user.
TEST(IniFilePermissions, ReadOnlyFilesAndDirectoriesAsAnOrdinaryUser) {
    TemporaryDirectory dir;
    const std::string open = dir / "open", closed = dir / "closed";
    std::filesystem::create_directory(open);
    std::filesystem::create_directory(closed);
    // The outer folder is handed over too, so that the ordinary user can get through it. The
    // closed folder is not, and its mode keeps that user from making files in it.
    for (const std::string& d : {dir.path(), open}) testing::giveToNobody(d);
    writeBytes(open + "/readonly.INI", "[Opts]\nNsecs=5\n");
    writeBytes(closed + "/writable.INI", "[Opts]\nNsecs=5\n");
    testing::giveToNobody(open + "/readonly.INI");
    testing::giveToNobody(closed + "/writable.INI");
    // The modes are set after the files are made; a closed folder would refuse them to anyone but
    // root.
    ASSERT_EQ(::chmod((open + "/readonly.INI").c_str(), 0444), 0);
    ASSERT_EQ(::chmod(closed.c_str(), 0555), 0);

    // Root passes over permission bits, so the writes run as another user and on the plain file
    // system, without injected faults. The outcomes come back as one text, in the order of the
    // paths.
    const std::string answer = runUnprivileged([&] {
        PosixFileSystem fs;
        std::string outcome;
        for (const std::string& path :
             {open + "/readonly.INI", closed + "/writable.INI", closed + "/new.INI"}) {
            IniFile ini(path, fs);
            try {
                ini.writeString("Opts", "Nsecs", "7");
                outcome += "written;";
            } catch (const Error& e) {
                outcome += std::string(e.what()) + ";";
            }
        }
        return outcome;
    });
    if (answer.starts_with("<skip>")) GTEST_SKIP() << "cannot run as an ordinary user: " << answer;
    // The read-only file is refused although its folder would allow a replacement. The writable
    // file in the closed folder is saved, which can only be done in place, and a new file there
    // cannot be made.
    EXPECT_EQ(answer, "Unable to write to " + open + "/readonly.INI;written;Unable to write to " +
                          closed + "/new.INI;");
    EXPECT_EQ(readBytes(open + "/readonly.INI"), "[Opts]\nNsecs=5\n");
    EXPECT_EQ(readBytes(closed + "/writable.INI"), "[Opts]\nNsecs=7\n");
    EXPECT_FALSE(std::filesystem::exists(closed + "/new.INI"));
    ::chmod(closed.c_str(), 0755);  // so that an ordinary user can remove it
}

}  // namespace
}  // namespace vestrel
