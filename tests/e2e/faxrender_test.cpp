// faxrender as a user runs it: its command line and its refusals, the pages
// of the example document as other fax tools read them (tiffinfo,
// tiff2pdf), the demonstration's font, and what a failure leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pages/builtin_font.h"
#include "pages/geometry.h"
#include "tests/support/process.h"
#include "tests/pages/fax_pages.h"

namespace qxfax::test {
namespace {

// Reads bytes as they are. A file that cannot be opened comes back as an empty string, so tests
// that compare two files first assert that the runs meant to write them ended with status 0.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Searches again one character after each match, so overlapping matches count too: "aa" is found
// twice in "aaa".
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Gives each test a new folder that is also faxrender's working directory. Command lines can
// therefore use bare names, which also keeps the expected messages free of the random folder name,
// while the test itself reaches the same files through Path().
class FaxrenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X's, so this has to be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/qxfax-render-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::filesystem::copy_file(EXAMPLES_DIR "/testfax.doc", dir_ + "/testfax.doc");
  }
  // remove_all takes away symbolic links without following them, so the tests that link to
  // /dev/stdout and /dev/full leave the devices alone.
  void TearDown() override { std::filesystem::remove_all(dir_); }

  struct Outcome {
    int status;
    std::string out;
    std::string err;
  };
  // Runs program in the folder, with TZ=UTC and env over the test's own.
  Outcome Run(std::vector<std::string> argv, std::vector<std::string> env = {}) {
    // UTC makes the dates in the pages independent of the machine, which the exact DateTime checks
    // rely on.
    env.push_back("TZ=UTC");
    std::string err_path = dir_ + "/run.err";
    // The last run's error file goes first, so err can hold only what this run said.
    std::filesystem::remove(err_path);
    Process process(Process::Setup{argv, env, dir_, err_path});
    // Output is read to its end before the wait. A child that fills a pipe stops until somebody
    // reads it, and a whole TIFF sent to "-" is large enough to matter.
    std::string out = process.ReadAll();
    int status = process.Wait();
    return {status, out, Slurp(err_path)};
  }
  // Puts the program's path in front as argv[0]; callers pass only what a user would type after
  // the name.
  Outcome Faxrender(std::vector<std::string> args, std::vector<std::string> env = {}) {
    args.insert(args.begin(), FAXRENDER_PATH);
    return Run(args, env);
  }
  // For the test's own file access: the test process does not run in dir_, so a bare name would
  // not find the file.
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
};

TEST_F(FaxrenderTest, BadCommandLinesAreRefusedWithStatus2) {
  // The folder exists so that the case with "--png pages" and "-" is refused for that combination
  // and not for a missing folder.
  std::filesystem::create_directory(Path("pages"));
  // A FIFO nobody writes: read, it would wait for ever.
  ASSERT_EQ(mkfifo(Path("font.fifo").c_str(), 0600), 0);
  // A font's header, for 8 x 16 glyphs, and far more bytes than any font has.
  std::string big("QXFONT\x01\x00\x08\x10\x00\x01\x00\x00\x00\x00", 16);
  // The length 16 given to big keeps the NUL bytes in the header, where a plain literal would end
  // at the first. 50000 - 16 = 49984 zero bytes follow, giving the 50000 bytes the message must
  // name. The temporary stream closes at the end of the statement, so the file is complete before
  // any run.
  std::ofstream(Path("big.font")) << big + std::string(50000 - big.size(), '\0');
  // says is a fragment that must occur somewhere in standard error, not the whole message.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    const char* says;
  };
  // Several cases sit just past a limit: 62 header characters where 61 fit, and 253402300800, one
  // second after the end of the year 9999. " 5" and "+5" are forms that strtoll would accept, and
  // the twenty nines do not fit in 64 bits, so the date has to be checked more strictly than by a
  // bare conversion.
  const Case kCases[] = {
      {{}, {}, "DOC"},
      {{"testfax.doc"}, {}, "OUT.tif"},
      {{"missing.doc", "out.tif"}, {}, "missing.doc"},
      {{"--resolution", "superfine", "testfax.doc", "out.tif"},
       {},
       "--resolution: superfine not in {fine,normal}"},
      {{"--paper", "legal", "testfax.doc", "out.tif"}, {}, "--paper: legal not in {a4,letter}"},
      {{"--png", "no-such-folder", "testfax.doc", "out.tif"}, {}, "no-such-folder"},
      {{"--font", "no-such-font", "testfax.doc", "out.tif"}, {}, "no-such-font"},
      {{"--font", "testfax.doc", "testfax.doc", "out.tif"}, {}, "is not a board font"},
      {{"--header", "5 \u20ac", "testfax.doc", "out.tif"}, {}, "no glyph in code page 437"},
      {{"--header", std::string(62, 'H'), "testfax.doc", "out.tif"}, {}, "at most 61"},
      {{"--frobnicate", "testfax.doc", "out.tif"}, {}, "--frobnicate"},
      {{"testfax.doc", "out.tif"}, {"SOURCE_DATE_EPOCH=yesterday"}, "SOURCE_DATE_EPOCH"},
      {{"/dev/null", "out.tif"}, {}, "not a regular file"},
      {{"--font", "font.fifo", "testfax.doc", "out.tif"}, {}, "font.fifo is not a regular file"},
      {{"--font", "big.font", "testfax.doc", "out.tif"}, {}, "it is 50000 bytes long"},
      {{"--max-pages", "0", "testfax.doc", "out.tif"}, {}, "--max-pages"},
      {{"--max-pages", "65536", "testfax.doc", "out.tif"}, {}, "--max-pages"},
      {{"--png", "pages", "testfax.doc", "-"}, {}, "--png"},
      {{"testfax.doc", "out.tif"}, {"SOURCE_DATE_EPOCH= 5"}, "SOURCE_DATE_EPOCH"},
      {{"--input", "latin1", "testfax.doc", "out.tif"}, {}, "--input"},
      {{"testfax.doc", "out.tif"}, {"SOURCE_DATE_EPOCH=+5"}, "SOURCE_DATE_EPOCH"},
      {{"testfax.doc", "out.tif"}, {"SOURCE_DATE_EPOCH=253402300800"}, "SOURCE_DATE_EPOCH"},
      {{"testfax.doc", "out.tif"}, {"SOURCE_DATE_EPOCH=99999999999999999999"}, "SOURCE_DATE_EPOCH"},
  };
  for (const auto& c : kCases) {
    // The first case has no arguments at all, so args[0] may not be touched there.
    std::string name = c.args.empty() ? "(none)" : c.args[0];
    auto outcome = Faxrender(c.args, c.env);
    EXPECT_EQ(outcome.status, 2) << name;
    EXPECT_EQ(outcome.out, "") << name;
    EXPECT_NE(outcome.err.find(c.says), std::string::npos) << name << ": " << outcome.err;
    EXPECT_NE(outcome.err.find("--help"), std::string::npos) << name << ": " << outcome.err;
    // Nothing removes out.tif between cases: a file left by one case would make the later ones
    // fail as well, so the first name reported is the one to look at.
    EXPECT_FALSE(std::filesystem::exists(Path("out.tif"))) << name;
  }
}

TEST_F(FaxrenderTest, HelpAndVersionGoToStandardOutput) {
  auto help = Faxrender({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* option :
       {"--font", "--header", "--resolution", "--paper", "--png", "--max-pages", "--input", "DOC"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  auto version = Faxrender({"--version"});
  EXPECT_EQ(version.status, 0);
  // rfind with position 0 can match only at the start, which makes this a prefix test; the version
  // number after it is left open.
  EXPECT_EQ(version.out.rfind("faxrender (qxfax) ", 0), 0u) << version.out;
}

// What faxrender says beside the pages, on standard error, one line each:
// the characters a UTF-8 text has no glyph for, and a document that looks
// like a file of another kind; the pages are set all the same.
TEST_F(FaxrenderTest, AUtf8TextAndADocumentOfAnotherKindAreSetAndSaidOnce) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> options;
    std::string err;
  };
  const std::string nothing_missing = "";
  // A broken sequence counts as one missing character. In "\xFF\xFE and \xE2\x82" that is one for
  // FF, one for FE and one for the cut-off E2 82, three in all. The same bytes read as code page
  // 437 give no message, since there every byte is a character of its own. For the PNG the stray
  // 89 is the one character counted, and the line about the file's kind comes before the line
  // about glyphs.
  const Case kCases[] = {
      {"UTF-8 with every glyph", "caf\xC3\xA9 \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\n", {"--input", "utf-8"},
       nothing_missing},
      {"UTF-8 with one missing", "5 \xE2\x82\xAC\n", {"--input", "utf-8"},
       "faxrender: 1 character has no glyph in code page 437; shown as \xE2\x96\xA0\n"},
      {"UTF-8 broken three times", "\xFF\xFE and \xE2\x82", {"--input", "utf-8"},
       "faxrender: 3 characters have no glyph in code page 437; shown as \xE2\x96\xA0\n"},
      {"the same bytes as code page 437", "\xFF\xFE and \xE2\x82", {}, nothing_missing},
      {"a PDF", "%PDF-1.4\n", {}, "faxrender: doc.txt looks like a PDF file; set as text, as sent\n"},
      {"a PNG as UTF-8", "\x89PNG\r\n\x1a\n", {"--input", "utf-8"},
       "faxrender: doc.txt looks like a PNG image; set as text, as sent\n"
       "faxrender: 1 character has no glyph in code page 437; shown as \xE2\x96\xA0\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case writes over the same doc.txt, because the expected messages name it.
    std::ofstream(Path("doc.txt"), std::ios::binary | std::ios::trunc) << c.bytes;
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"doc.txt", "out.tif"});
    auto run = Faxrender(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "1 page in out.tif\n");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(ReadTiffPages(Path("out.tif")).size(), 1u);
  }
}

TEST_F(FaxrenderTest, TheExamplePagesAreReadByOtherFaxTools) {
  std::filesystem::create_directory(Path("pages"));
  auto run = Faxrender({"--header", "QX DEMO 555 0100", "--png", "pages", "testfax.doc", "out.tif"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "5 pages in out.tif, and out-1.png to out-5.png in pages\n");
  EXPECT_EQ(run.err, "");
  // tiffinfo reads every directory and, with -D, decodes every strip.
  auto info = Run({TIFFINFO_PROGRAM, "-D", "out.tif"});
  EXPECT_EQ(info.status, 0);
  EXPECT_EQ(info.err, "");
  EXPECT_EQ(Count(info.out, "TIFF Directory at offset"), 5u) << info.out;
  EXPECT_EQ(Count(info.out, "Compression Scheme: CCITT Group 3"), 5u);
  // tiff2pdf makes one PDF of all the pages.
  auto pdf = Run({TIFF2PDF_PROGRAM, "-o", "out.pdf", "out.tif"});
  EXPECT_EQ(pdf.status, 0) << pdf.err;
  std::string document = Slurp(Path("out.pdf"));
  EXPECT_EQ(document.rfind("%PDF-", 0), 0u);
  // A PDF's page tree node is "/Type /Pages". Asking for a newline or a space after "/Page" counts
  // the pages alone.
  EXPECT_EQ(Count(document, "/Type /Page\n") + Count(document, "/Type /Page "), 5u);
  auto tiff = ReadTiffPages(Path("out.tif"));
  // Has to stop the test, because the loop below indexes five pages.
  ASSERT_EQ(tiff.size(), 5u);
  for (unsigned n = 1; n <= 5; ++n) {
    // PNG names count from 1 and the vector from 0. Comparing inside EXPECT_TRUE keeps a mismatch
    // from printing whole bitmaps.
    EXPECT_TRUE(ReadPngPage(Path("pages/out-" + std::to_string(n) + ".png")).bits ==
                tiff[n - 1].bits);
  }
}

TEST_F(FaxrenderTest, TheDemonstrationsFontSetsThePagesInBold) {
  std::ofstream(Path("q.txt")) << "Q";
  auto run = Faxrender({"--font", EXAMPLES_DIR "/faxfont.1", "q.txt", "bold.tif"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(Faxrender({"q.txt", "plain.tif"}).status, 0);
  std::string bytes = Slurp(EXAMPLES_DIR "/faxfont.1");
  std::string error;
  // The test parses the font for itself, so that it knows which dots the glyph on the page should
  // have.
  auto bold = pages::ParseFont(std::vector<uint8_t>(bytes.begin(), bytes.end()), error);
  ASSERT_TRUE(bold) << error;
  // FINE and A4 must agree with what faxrender uses when neither option is given, as in both runs
  // above. The geometry comes from the bold font but also locates the cell on the plain page, so
  // both fonts need the same cell size.
  auto g = pages::MakeGeometry(*bold, pages::Resolution::FINE, pages::Paper::A4);
  auto bold_pages = ReadTiffPages(Path("bold.tif"));
  auto plain_pages = ReadTiffPages(Path("plain.tif"));
  ASSERT_EQ(bold_pages.size(), 1u);
  ASSERT_EQ(plain_pages.size(), 1u);
  EXPECT_TRUE(ShowsGlyph(bold_pages[0], g, *bold, 0, 0, 'Q'));
  EXPECT_TRUE(ShowsGlyph(plain_pages[0], g, pages::BuiltinFont(), 0, 0, 'Q'));
  // Bold: more ink in the same cell.
  EXPECT_GT(bold_pages[0].InkIn(g.LineRow(0), g.cell_rows, g.ColumnDot(0), g.cell_dots),
            plain_pages[0].InkIn(g.LineRow(0), g.cell_rows, g.ColumnDot(0), g.cell_dots));
}

TEST_F(FaxrenderTest, SourceDateEpochMakesTheSamePagesEveryRun) {
  std::vector<std::string> fixed = {"SOURCE_DATE_EPOCH=1700000000"};
  ASSERT_EQ(Faxrender({"testfax.doc", "one.tif"}, fixed).status, 0);
  ASSERT_EQ(Faxrender({"testfax.doc", "two.tif"}, fixed).status, 0);
  ASSERT_EQ(Faxrender({"testfax.doc", "later.tif"}, {"SOURCE_DATE_EPOCH=1800000000"}).status, 0);
  EXPECT_TRUE(Slurp(Path("one.tif")) == Slurp(Path("two.tif")));
  // Only the header's date and the DateTime tag differ.
  EXPECT_FALSE(Slurp(Path("one.tif")) == Slurp(Path("later.tif")));
  // 1700000000 is 19675 days and 80000 seconds after the epoch, and 80000 seconds are 22:13:20.
  EXPECT_NE(Run({TIFFINFO_PROGRAM, "one.tif"}).out.find("DateTime: 2023:11:14 22:13:20"),
            std::string::npos);
  // The last second a TIFF DateTime can say.
  ASSERT_EQ(Faxrender({"testfax.doc", "last.tif"}, {"SOURCE_DATE_EPOCH=253402300799"}).status, 0);
  // One second more, 253402300800, is among the refused values in
  // BadCommandLinesAreRefusedWithStatus2; together they pin the limit from both sides.
  EXPECT_NE(Run({TIFFINFO_PROGRAM, "last.tif"}).out.find("DateTime: 9999:12:31 23:59:59"),
            std::string::npos);
}

TEST_F(FaxrenderTest, AFailureIsStatus1AndAnOldFileIsReplacedOnlyWhole) {
  std::ofstream(Path("out.tif")) << "the old pages";
  auto failed = Faxrender({"testfax.doc", "no-such-folder/out.tif"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("cannot create no-such-folder/out.tif"), std::string::npos)
      << failed.err;
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(Slurp(Path("out.tif")), "the old pages");
  auto run = Faxrender({"testfax.doc", "out.tif"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadTiffPages(Path("out.tif")).size(), 5u);
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    files.push_back(entry.path().filename());
  }
  // A directory is listed in no fixed order, so the names are sorted before the comparison. The
  // exact list also shows that no temporary file stays behind; run.err is the fixture's own.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"out.tif", "run.err", "testfax.doc"}));
}

// A document that is no file is a mistake on the command line; a name that
// cannot be written is a failure: each its own status and its own words,
// and nothing written, not even to standard output.
TEST_F(FaxrenderTest, TheDocumentAndTheOutputEachFailWithTheirOwnStatusAndWords) {
  // With no writer, an ordinary open for reading would hang, so the refusal has to come before the
  // document is opened that way.
  ASSERT_EQ(mkfifo(Path("doc.fifo").c_str(), 0600), 0);
  // A directory stands where the first page's PNG would go, and its parent doubles as an output
  // name that is a directory.
  std::filesystem::create_directories(Path("folder/out-1.png"));
  const std::string read_twice =
      "is not a regular file; it is read twice\n"
      "Run with --help for more information.\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // Where both names are bad, as with doc.fifo and no-such-folder, the document is reported and
  // the status is 2. The "-" case shows that standard output stays empty too.
  const Case kCases[] = {
      {{"/dev/null", "out.tif"}, 2, "faxrender: DOC: /dev/null " + read_twice},
      {{"doc.fifo", "out.tif"}, 2, "faxrender: DOC: doc.fifo " + read_twice},
      {{"/dev/null", "-"}, 2, "faxrender: DOC: /dev/null " + read_twice},
      {{"doc.fifo", "no-such-folder/out.tif"}, 2, "faxrender: DOC: doc.fifo " + read_twice},
      {{"testfax.doc", "no-such-folder/out.tif"},
       1,
       "faxrender: cannot create no-such-folder/out.tif: " + std::string(std::strerror(ENOENT)) +
           "\n"},
      {{"testfax.doc", "folder"}, 1, "faxrender: folder is a directory\n"},
      {{"--png", "folder", "testfax.doc", "folder/out.tif"},
       1,
       "faxrender: folder/out-1.png is a directory\n"},
  };
  for (const auto& c : kCases) {
    // DOC and OUT are the last two arguments in every case, whatever options come before them.
    std::string name = c.args[c.args.size() - 2] + " into " + c.args.back();
    auto run = Faxrender(c.args);
    EXPECT_EQ(run.status, c.status) << name;
    EXPECT_EQ(run.err, c.err) << name;
    EXPECT_EQ(run.out, "") << name;
    EXPECT_FALSE(std::filesystem::exists(Path("out.tif"))) << name;
  }
}

TEST_F(FaxrenderTest, ADocumentOverThePageLimitIsOneLineAndNoFile) {
  // Each form feed ends a page and the empty rest after the last one counts as a page too: 1000
  // form feeds make 1001 pages, one over the default limit.
  std::ofstream(Path("long.txt")) << std::string(1000, '\f');
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // The five-page example fails with a limit of 4 and passes with 5, so the limit itself is still
  // allowed.
  const Case kCases[] = {
      {{"long.txt", "out.tif"}, 1, "faxrender: long.txt is 1001 pages; at most 1000\n"},
      {{"--max-pages", "4", "testfax.doc", "out.tif"}, 1,
       "faxrender: testfax.doc is 5 pages; at most 4\n"},
      {{"--max-pages", "5", "testfax.doc", "out.tif"}, 0, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    // Without this, a file from an earlier case could answer for the current one in the check at
    // the end of the loop.
    std::filesystem::remove(Path("out.tif"));
    auto run = Faxrender(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(std::filesystem::exists(Path("out.tif")), c.status == 0);
  }
}

// Every name is looked at before a page is set; a run takes away only what
// it made, and never writes over the document.
TEST_F(FaxrenderTest, ANameThatCannotBeWrittenFailsAtOnceAndCostsNothing) {
  // The PNG names come from OUT's stem, so this run would write pngs/fax-1.png. Since pngs/fax.tif
  // is a directory, the run must fail before that older page is touched.
  std::filesystem::create_directories(Path("pngs/fax.tif"));
  std::ofstream(Path("pngs/fax-1.png")) << "an older page";
  auto folder = Faxrender({"--png", "pngs", "testfax.doc", "pngs/fax.tif"});
  EXPECT_EQ(folder.status, 1);
  EXPECT_EQ(folder.err, "faxrender: pngs/fax.tif is a directory\n");
  EXPECT_EQ(Slurp(Path("pngs/fax-1.png")), "an older page");
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(Path("pngs"))) {
    left.push_back(entry.path().filename());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"fax-1.png", "fax.tif"}));

  // With OUT out.tif and the folder ".", the first PNG is ./out-1.png: the document itself under
  // another spelling, so comparing the names as text would miss it.
  std::filesystem::copy_file(Path("testfax.doc"), Path("out-1.png"));
  auto itself = Faxrender({"--png", ".", "out-1.png", "out.tif"});
  EXPECT_EQ(itself.status, 1);
  EXPECT_EQ(itself.err, "faxrender: ./out-1.png is the document being set; it is not written over\n");
  EXPECT_TRUE(Slurp(Path("out-1.png")) == Slurp(Path("testfax.doc")));
  EXPECT_FALSE(std::filesystem::exists(Path("out.tif")));
}

// The devices through links in the test's folder: a regression that
// replaced the name would replace the link, not the system's device.
TEST_F(FaxrenderTest, TheTiffGoesToStandardOutputOrThroughADeviceNeverReplacingIt) {
  // A fixed date makes the bytes of separate runs comparable.
  std::vector<std::string> fixed = {"SOURCE_DATE_EPOCH=1700000000"};
  ASSERT_EQ(Faxrender({"testfax.doc", "file.tif"}, fixed).status, 0);
  const std::string pages = Slurp(Path("file.tif"));
  auto dash = Faxrender({"testfax.doc", "-"}, fixed);
  EXPECT_EQ(dash.status, 0);
  EXPECT_TRUE(dash.out == pages) << dash.out.size() << " bytes";
  // The summary moves to standard error here, since in standard output it would end up inside the
  // TIFF.
  EXPECT_EQ(dash.err, "5 pages in standard output\n");
  EXPECT_FALSE(std::filesystem::exists(Path("-")));

  std::filesystem::create_symlink("/dev/stdout", Path("stdout.tif"));
  auto linked = Faxrender({"testfax.doc", "stdout.tif"}, fixed);
  EXPECT_EQ(linked.status, 0);
  EXPECT_TRUE(linked.out == pages) << linked.out.size() << " bytes";
  EXPECT_EQ(linked.err, "5 pages in stdout.tif\n");
  EXPECT_TRUE(std::filesystem::is_symlink(Path("stdout.tif")));

  // /dev/full can be opened, but every write to it fails with ENOSPC, so this reaches the failure
  // while writing, not the one while creating.
  std::filesystem::create_symlink("/dev/full", Path("full.tif"));
  auto full = Faxrender({"testfax.doc", "full.tif"});
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "faxrender: cannot write full.tif: " + std::string(std::strerror(ENOSPC)) + "\n");
  EXPECT_TRUE(std::filesystem::is_symlink(Path("full.tif")));
  // is_symlink looks at the link itself and is_character_file at what it leads to, so the two
  // checks cover both the name and the device.
  EXPECT_TRUE(std::filesystem::is_character_file(Path("full.tif")));
}

TEST_F(FaxrenderTest, ALinkedOutHasItsTargetReplacedAndStaysALink) {
  std::filesystem::create_directory(Path("real"));
  std::ofstream(Path("real/pages.tif")) << "the old pages";
  // A relative target is resolved from the link's own folder, so this leads to real/pages.tif
  // inside dir_.
  std::filesystem::create_symlink("real/pages.tif", Path("link.tif"));
  auto run = Faxrender({"testfax.doc", "link.tif"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::is_symlink(Path("link.tif")));
  EXPECT_EQ(ReadTiffPages(Path("real/pages.tif")).size(), 5u);
  // A single entry in the target's folder means that no temporary file was left beside the
  // replaced one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("real")),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
}  // namespace qxfax::test
