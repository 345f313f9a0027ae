/*
 * Checks two independent steps: turning mount table text into a list of drive roots, and finding
 * the root a given path belongs to. The parser is fed a fixture file or literal text, so the
 * mounts of the machine running the tests play no part. The lookup gets a list built by hand and
 * does not rely on the parser. Results are compared as Qt strings, and of each parsed drive only
 * the root is looked at.
 */
#include "platform/files/drives.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "qt_support.h"

namespace pelora::platform {
namespace {

using fstest::q;
using fstest::qlist;

QStringList rootsOf(const std::vector<Drive>& drives) {
    QStringList roots;
    for (const Drive& drive : drives) roots.push_back(drive.root);
    return roots;
}

// A file that cannot be opened gives an empty string and no error, so the caller has to test for
// that.
std::string readFixture(const char* name) {
    std::ifstream in(std::string(PELORA_FS_TEST_DATA) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(MountInfo, KeepsVolumesOfUserAreasAndDropsSystemMounts) {
    const std::string text = readFixture("mountinfo.txt");
    // Empty text still parses to the single root "/", so without this check a missing fixture
    // would look like a parser fault.
    ASSERT_FALSE(text.empty());
    // The lists are compared position by position, so the order of the roots is part of what is
    // checked. Spaces, tabs and backslashes appear here as real characters, while mountinfo writes
    // them as octal escapes such as \040.
    const QStringList expected = qlist({
        u"/",
        u"/home",
        u"/media/me/USB STICK",
        u"/media/me/phone",
        u"/mnt/data",
        u"/mnt/scratch",
        u"/mnt/tab\tand\\backslash",
        u"/run/media/me/Backup",
    });
    EXPECT_EQ(rootsOf(parseMountInfo(text)), expected);
}

// "/" is expected in every case, even when the text has no line for it, so a path always has some
// drive. The byte 0xE9 is not valid UTF-8 there and is kept as U+DC00 + 0xE9 = U+DCE9.
// "/run/mediax" is dropped because it shares only letters with "/run/media", not a whole
// component.
TEST(MountInfo, HandlesOddInput) {
    const struct {
        const char* name;
        std::string text;
        std::vector<std::u16string_view> roots;
    } cases[] = {
        {"empty text", "", {u"/"}},
        {"no root line still gives the root",
         "1 0 8:1 / /mnt/a rw - ext4 /dev/a rw\n",
         {u"/", u"/mnt/a"}},
        {"last line without newline", "1 0 8:1 / /mnt/a rw - ext4 /dev/a rw", {u"/", u"/mnt/a"}},
        {"several optional fields",
         "1 0 8:1 / /mnt/a rw shared:1 master:2 unbindable - ext4 a rw\n",
         {u"/", u"/mnt/a"}},
        {"line without separator ignored", "1 0 8:1 / /mnt/a rw ext4 /dev/a rw\n", {u"/"}},
        {"separator without type ignored", "1 0 8:1 / /mnt/a rw -\n", {u"/"}},
        {"short line ignored", "1 0 8:1 /\n", {u"/"}},
        {"raw byte that is not UTF-8",
         "1 0 8:1 / /mnt/caf\xE9 rw - ext4 /dev/a rw\n",
         {u"/", u"/mnt/caf\xDCE9"}},
        {"area itself is a drive", "1 0 8:1 / /mnt rw - ext4 /dev/a rw\n", {u"/", u"/mnt"}},
        {"backslash without digits kept",
         "1 0 8:1 / /mnt/a\\b rw - ext4 /dev/a rw\n",
         {u"/", u"/mnt/a\\b"}},
        {"outside the user areas", "1 0 8:1 / /srv/data rw - ext4 /dev/a rw\n", {u"/"}},
        {"run outside its media folder", "1 0 8:1 / /run/mediax rw - ext4 /dev/a rw\n", {u"/"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rootsOf(parseMountInfo(c.text)), qlist(c.roots));
    }
}

// A root counts only if the path ends there or goes on with a slash. "/mnt/usb/innerx" starts with
// the text of "/mnt/usb/inner", but the next character is "x", so the answer falls back to
// "/mnt/usb".
TEST(DriveOf, PicksTheLongestWholeComponentPrefix) {
    const std::vector<Drive> drives = {
        {q(u"/")},
        {q(u"/home")},
        {q(u"/mnt/usb")},
        {q(u"/mnt/usb/inner")},
        {q(u"/media/me/USB STICK")},
        {q(u"/mnt/slash/")},
    };
    const struct {
        const char* name;
        std::u16string_view path;
        std::u16string_view drive;
    } cases[] = {
        {"the root", u"/", u"/"},
        {"a system folder", u"/etc/passwd", u"/"},
        {"a drive itself", u"/mnt/usb", u"/mnt/usb"},
        {"a drive with a trailing slash", u"/mnt/usb/", u"/mnt/usb"},
        {"deep inside a drive", u"/mnt/usb/a/b", u"/mnt/usb"},
        {"a sibling sharing the prefix", u"/mnt/usbx", u"/"},
        {"a nested drive", u"/mnt/usb/inner/x", u"/mnt/usb/inner"},
        {"a sibling of the nested drive", u"/mnt/usb/innerx", u"/mnt/usb"},
        {"a home folder", u"/home/me/logs", u"/home"},
        {"a root with a space", u"/media/me/USB STICK/a.log", u"/media/me/USB STICK"},
        {"a root written with a slash", u"/mnt/slash/x", u"/mnt/slash/"},
        {"case matters", u"/MNT/USB/x", u"/"},
        {"relative path", u"mnt/usb/x", u"/"},
        {"empty path", u"", u"/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer is the root as the list spells it, so "/mnt/slash/" keeps its slash, and
        // "/mnt/usb/" as a path gives "/mnt/usb" without one.
        EXPECT_EQ(longestRoot(drives, q(c.path)), q(c.drive));
    }
    // The fallback "/" does not have to be in the list.
    EXPECT_EQ(longestRoot({}, q(u"/mnt/usb")), q(u"/"));
}

}  // namespace
}  // namespace pelora::platform
