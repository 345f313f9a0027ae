// Names as the file system holds them: a name that is not UTF-8 but is code page 932 (copied
// from a Windows share or an archive) is shown decoded and matched by the filter as shown; a
// name valid in neither is shown as before; every one is selected and opened by its own bytes.
#include <sys/stat.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <tuple>

#include "platform/encodings/cp932.h"
#include "program_fixture.h"

// Failures show the text, not its UTF-16 units.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace pelora::test {
namespace {

using platform::decodeFileName;
using platform::displayText;
using platform::encodeFileName;

// 情報 and the row's number, in code page 932.
QByteArray contentOf(int row) {
    return QByteArray("\x8f\xee\x95\xf1 ") + QByteArray::number(row) + "\r\n";
}

QString cp932(const QByteArray& b) {
    return platform::decodeCp932(b.constData(), static_cast<std::size_t>(b.size()));
}

class NamesTest : public ProgramTest {
  protected:
    // A folder named by its bytes under the test folder.
    QString folder(const std::string& bytes) {
        const QString p = dir.path() + u'/' + decodeFileName(bytes);
        EXPECT_EQ(::mkdir(encodeFileName(p).c_str(), 0755), 0) << "mkdir " << bytes;
        return p;
    }
    // The index of the file list entry whose bytes are bytes, or -1.
    static int fileIndex(Form1& f, const std::string& bytes) {
        const QStringList& entries = f.File1.entries();
        for (int i = 0; i < entries.size(); ++i) {
            if (encodeFileName(entries[i]) == bytes) return i;
        }
        return -1;
    }
    static int folderIndex(Form1& f, const std::string& bytes) {
        const auto& entries = f.Dir1.entries();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (encodeFileName(entries[i].name) == bytes) return static_cast<int>(i);
        }
        return -1;
    }
};

TEST_F(NamesTest, EachFileNameIsShownListedSelectedAndOpenedByItsBytes) {
    struct Case {
        const char* name;
        std::string bytes;
        QString shown;
        bool filtered;  // listed by the text-file filter
    };
    const Case cases[] = {
        {"code page 932 kanji and kana", "\x83\x65\x83\x58\x83\x67.txt", u"テスト.txt"_qs, true},
        {"code page 932 half-width katakana", "\xDB\xB8\xDE.log", u"ﾛｸﾞ.log"_qs, true},
        {"code page 932 trail bytes that are ASCII", "\x83\x5C\x83\x74\x83\x67.doc",
         u"ソフト.doc"_qs, true},
        {"code page 932 NEC and IBM rows", "\x87\x40\xFA\x40.lg", u"\u2460\u2170.lg"_qs, true},
        // 0x82 takes the "t" after the dot: shown as "memo.Ｕxt", which only the all-files mode
        // lists.
        {"code page 932 pair taking the dot's neighbour", "memo.\x82txt", u"memo.Ｕxt"_qs, false},
        {"latin-1, valid in neither", "caf\xE9.log", u"caf\uFFFD.log"_qs, true},
        {"stray bytes, valid in neither", "\xFF\xFE.txt", u"\uFFFD\uFFFD.txt"_qs, true},
        {"unassigned pair, valid in neither", "\x85\x40.txt", u"\uFFFD@.txt"_qs, true},
        {"valid UTF-8 shown as it is", "\xE6\x97\xA5\xE5\xA0\xB1.log", u"日報.log"_qs, true},
        {"valid UTF-8 outside the filter", "\xE6\x97\xA5\xE5\xA0\xB1.bin", u"日報.bin"_qs, false},
    };
    const QString p = folder("names");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        dir.write(u"names/"_qs + decodeFileName(cases[i].bytes), contentOf(static_cast<int>(i)));
    }
    Form1& f = startIn(p);
    for (bool allFiles : {false, true}) {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(std::string(c.name) + (allFiles ? ", all files" : ", filtered"));
            const int at = fileIndex(f, c.bytes);
            ASSERT_EQ(at >= 0, c.filtered || allFiles);
            if (at < 0) continue;
            EXPECT_EQ(displayText(f.File1.entries()[at]), c.shown);

            f.File1.userSelect(at);
            EXPECT_EQ(encodeFileName(program->module().CurrentPath),
                      encodeFileName(p) + '/' + c.bytes);
            EXPECT_EQ(displayText(f.La1_Tai.caption()), p + u'/' + c.shown);
            f.Command2.userClick();
            EXPECT_EQ(f.La5_Load.caption(), u"OK !"_qs);
            EXPECT_EQ(f.RichTB.text(), cp932(contentOf(static_cast<int>(i))));
        }
        if (!allFiles) f.Command3.userClick();
    }
    // Sorted as shown, so the code page 932 names sit among the others as a person reads them.
    QStringList shown;
    for (const QString& e : f.File1.entries()) shown.push_back(displayText(e));
    QStringList sorted = shown;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return QString::compare(a.toCaseFolded(), b.toCaseFolded()) < 0;
    });
    EXPECT_EQ(shown, sorted);
    EXPECT_EQ(beeper.beeps, 0);
}

TEST_F(NamesTest, EachFolderNameIsShownInTheFolderListAndThePath) {
    struct Case {
        const char* name;
        std::string bytes;
        QString shown;
    };
    const Case cases[] = {
        {"code page 932", "\x8E\x91\x97\xBF", u"資料"_qs},
        {"code page 932 with an ASCII trail", "\x83\x5C\x83\x74\x83\x67", u"ソフト"_qs},
        {"valid in neither", "d\xFF\xFE", u"d\uFFFD\uFFFD"_qs},
        {"valid UTF-8", "\xE6\x97\xA5\xE5\xA0\xB1", u"日報"_qs},
    };
    for (const Case& c : cases) {
        const QString sub = folder(c.bytes);
        dir.write(sub.mid(dir.path().size() + 1) + u"/a.log"_qs, contentOf(1));
        // A file named in code page 932 inside a folder named in code page 932.
        dir.write(
            sub.mid(dir.path().size() + 1) + u'/' + decodeFileName(std::string("\x83\x65.txt")),
            contentOf(2));
    }
    Form1& f = startIn(dir.path());
    const QString parent = f.Dir1.path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.Dir1.setPath(parent);
        const int at = folderIndex(f, c.bytes);
        ASSERT_GE(at, 0);
        EXPECT_EQ(displayText(f.Dir1.entries()[static_cast<std::size_t>(at)].name), c.shown);

        f.Dir1.userOpen(at);
        ASSERT_EQ(encodeFileName(f.Dir1.path()), encodeFileName(parent) + '/' + c.bytes);
        // Inside it, the folder is the last of the path's entries and still shown decoded.
        EXPECT_EQ(displayText(f.Dir1.entries()[static_cast<std::size_t>(f.Dir1.listIndex())].name),
                  c.shown);
        ASSERT_EQ(f.File1.listCount(), 2);
        for (const auto& [file, shownFile, row] :
             {std::tuple{std::string("a.log"), u"a.log"_qs, 1},
              std::tuple{std::string("\x83\x65.txt"), u"テ.txt"_qs, 2}}) {
            const int fileAt = fileIndex(f, file);
            ASSERT_GE(fileAt, 0);
            f.File1.userSelect(fileAt);
            EXPECT_EQ(displayText(f.La1_Tai.caption()), parent + u'/' + c.shown + u'/' + shownFile);
            f.Command2.userClick();
            EXPECT_EQ(f.La5_Load.caption(), u"OK !"_qs);
            EXPECT_EQ(f.RichTB.text(), cp932(contentOf(row)));
        }
    }
}

}  // namespace
}  // namespace pelora::test
