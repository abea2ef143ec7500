// One output file at a time: under a temporary name until it is whole, the
// outbox's never over a name taken in the meantime, many written at once
// and waited for together, what each kind of name is made into, the
// temporary names a crash leaves, and a TIFF written through a descriptor.
#include "pages/output_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "pages/render.h"

namespace qxfax::test {
namespace {

namespace fs = std::filesystem;
using pages::OutputFile;
using pages::OutputMode;
using pages::OutputTarget;

class OutputFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qxfax-output-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Slurp(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::vector<std::string> Partials() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      std::string name = entry.path().filename();
      if (pages::IsPartialName(name)) names.push_back(name);
    }
    return names;
  }
  static void WriteAll(int fd, const std::string& bytes) {
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  std::string dir_;
};

TEST_F(OutputFiles, AFileShowsUnderItsNameOnlyOnceWhole) {
  struct Case {
    const char* name;
    OutputMode mode;
    std::optional<std::string> old;  // what the name holds before
    mode_t mask;                     // the process's umask
    mode_t permissions;
  };
  // A user's file is 0666 less the umask, as the kernel makes any tool's
  // new file; the outbox's stay private whatever the umask.
  const Case kCases[] = {
      {"a new file in the outbox", OutputMode::PRIVATE_NEW, std::nullopt, 022, 0600},
      {"a user's new file", OutputMode::REPLACE, std::nullopt, 022, 0644},
      {"a user's file replaced", OutputMode::REPLACE, "the old pages", 022, 0644},
      {"a new file in the outbox under 027", OutputMode::PRIVATE_NEW, std::nullopt, 027, 0600},
      {"a user's new file under 027", OutputMode::REPLACE, std::nullopt, 027, 0640},
      {"a user's file replaced under 027", OutputMode::REPLACE, "the old pages", 027, 0640},
      {"a user's new file under 077", OutputMode::REPLACE, std::nullopt, 077, 0600},
      {"a user's new file under 0", OutputMode::REPLACE, std::nullopt, 0, 0666},
  };
  // The process's umask comes back however the test ends.
  struct KeptUmask {
    mode_t before = umask(022);
    ~KeptUmask() { umask(before); }
  } kept;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    umask(c.mask);
    fs::remove(Path("out.tif"));
    if (c.old) Write("out.tif", *c.old);
    std::string error;
    auto target = pages::PlanOutput(Path("out.tif"), c.mode, std::nullopt, error);
    ASSERT_TRUE(target) << error;
    OutputFile file;
    ASSERT_TRUE(file.Create(*target, c.mode, error)) << error;
    WriteAll(file.Fd(), "half");
    // Half a file is only ever under its temporary name.
    EXPECT_EQ(Partials().size(), 1u);
    if (c.old) {
      EXPECT_EQ(Slurp(Path("out.tif")), *c.old);
    } else {
      EXPECT_FALSE(fs::exists(Path("out.tif")));
    }
    WriteAll(file.Fd(), " and the rest");
    ASSERT_TRUE(file.Commit(error)) << error;
    EXPECT_EQ(Slurp(Path("out.tif")), "half and the rest");
    EXPECT_TRUE(Partials().empty());
    struct stat st {};
    ASSERT_EQ(stat(Path("out.tif").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.permissions);
  }
}

TEST_F(OutputFiles, TheOutboxNeverTakesANameThatCameInTheMeantime) {
  std::string error;
  auto target = pages::PlanOutput(Path("fax.tif"), OutputMode::PRIVATE_NEW, std::nullopt, error);
  ASSERT_TRUE(target) << error;
  {
    OutputFile file;
    ASSERT_TRUE(file.Create(*target, OutputMode::PRIVATE_NEW, error)) << error;
    WriteAll(file.Fd(), "our pages");
    Write("fax.tif", "came meanwhile");
    EXPECT_FALSE(file.Commit(error));
    EXPECT_NE(error.find("fax.tif"), std::string::npos) << error;
    EXPECT_NE(error.find(std::strerror(EEXIST)), std::string::npos) << error;
    file.Discard();
  }
  EXPECT_EQ(Slurp(Path("fax.tif")), "came meanwhile");
  EXPECT_TRUE(Partials().empty());
}

// Many files written at once (a preview a page) are closed as each is
// written and waited for together: each ends whole under its name, and a
// temporary file that is not the one written when it is waited for fails,
// leaving what is there alone.
TEST_F(OutputFiles, FilesWrittenAtOnceAreWaitedForTogetherAndKnownAgainByTheirFile) {
  struct Case {
    const char* name;
    // Done to the temporary file between Written and Commit.
    void (*meanwhile)(const std::string& temporary, const std::string& dir);
    const char* said;  // in the error; nullptr: the commit succeeds
  };
  const Case kCases[] = {
      {"left alone", [](const std::string&, const std::string&) {}, nullptr},
      {"replaced by another file",
       [](const std::string& temporary, const std::string& dir) {
         std::ofstream(dir + "/other", std::ios::binary) << "someone else's";
         fs::rename(dir + "/other", temporary);
       },
       "was replaced"},
      {"taken away", [](const std::string& temporary, const std::string&) { fs::remove(temporary); },
       "is gone"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<OutputFile> files(3);
    std::string error;
    for (std::size_t i = 0; i < files.size(); ++i) {
      std::string name = "page-" + std::to_string(i + 1) + ".png";
      fs::remove(Path(name));
      auto target = pages::PlanOutput(Path(name), OutputMode::REPLACE, std::nullopt, error);
      ASSERT_TRUE(target) << error;
      ASSERT_TRUE(files[i].Create(*target, OutputMode::REPLACE, error)) << error;
      WriteAll(files[i].Fd(), "page " + std::to_string(i + 1));
      ASSERT_TRUE(files[i].Written(error)) << error;
      // Closed: no descriptor is held for it until it is committed.
      EXPECT_EQ(files[i].Fd(), -1);
    }
    ASSERT_EQ(Partials().size(), 3u);
    c.meanwhile(Path(Partials().front()), dir_);
    std::size_t failed = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
      std::string name = "page-" + std::to_string(i + 1) + ".png";
      std::string why;
      if (files[i].Commit(why)) {
        EXPECT_EQ(Slurp(Path(name)), "page " + std::to_string(i + 1));
        continue;
      }
      ++failed;
      ASSERT_NE(c.said, nullptr) << why;
      EXPECT_NE(why.find(c.said), std::string::npos) << why;
      EXPECT_NE(why.find(name), std::string::npos) << why;
      EXPECT_FALSE(fs::exists(Path(name)));
      files[i].Discard();
    }
    EXPECT_EQ(failed, c.said == nullptr ? 0u : 1u);
    EXPECT_TRUE(Partials().empty());
  }
}

TEST_F(OutputFiles, EachKindOfNameIsPlannedOrRefused) {
  Write("doc.txt", "the document");
  Write("old.tif", "old");
  fs::create_directory(Path("folder"));
  fs::create_symlink("old.tif", Path("link.tif"));
  fs::create_symlink("nothing", Path("dangling.tif"));
  fs::create_symlink("/dev/null", Path("null.tif"));
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  struct stat st {};
  ASSERT_EQ(stat(Path("doc.txt").c_str(), &st), 0);
  fs::create_hard_link(Path("doc.txt"), Path("again.txt"));
  const pages::FileId document{st.st_dev, st.st_ino};
  using Kind = OutputTarget::Kind;
  struct Case {
    const char* name;
    OutputMode mode;
    std::optional<Kind> kind;  // nothing: refused
    std::string path_or_says;  // the planned path, or what the refusal says
  };
  const Case kCases[] = {
      {"new.tif", OutputMode::REPLACE, Kind::NEW, Path("new.tif")},
      {"old.tif", OutputMode::REPLACE, Kind::REPLACE, Path("old.tif")},
      {"link.tif", OutputMode::REPLACE, Kind::REPLACE, fs::canonical(Path("old.tif"))},
      {"null.tif", OutputMode::REPLACE, Kind::THROUGH, Path("null.tif")},
      {"pipe", OutputMode::REPLACE, Kind::THROUGH, Path("pipe")},
      {"folder", OutputMode::REPLACE, std::nullopt, "is a directory"},
      {"dangling.tif", OutputMode::REPLACE, std::nullopt, "through the link"},
      {"doc.txt", OutputMode::REPLACE, std::nullopt, "is the document"},
      {"again.txt", OutputMode::REPLACE, std::nullopt, "is the document"},
      {"new.tif", OutputMode::PRIVATE_NEW, Kind::NEW, Path("new.tif")},
      {"old.tif", OutputMode::PRIVATE_NEW, std::nullopt, std::strerror(EEXIST)},
      {"dangling.tif", OutputMode::PRIVATE_NEW, std::nullopt, std::strerror(EEXIST)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + (c.mode == OutputMode::REPLACE ? " replaced" : " new"));
    std::string error;
    auto target = pages::PlanOutput(Path(c.name), c.mode, document, error);
    ASSERT_EQ(target.has_value(), c.kind.has_value()) << error;
    if (target) {
      EXPECT_EQ(target->kind, *c.kind);
      EXPECT_EQ(target->path, c.path_or_says);
      EXPECT_EQ(target->name, Path(c.name));
    } else {
      EXPECT_NE(error.find(c.path_or_says), std::string::npos) << error;
      EXPECT_NE(error.find(c.name), std::string::npos) << error;
    }
  }
}

TEST_F(OutputFiles, TemporaryNamesAreKnownByTheirShape) {
  struct Case {
    const char* name;
    bool partial;
  };
  const Case kCases[] = {
      {".fax-0002.tif.Ab3xYz.part", true}, {".x.part", true},      {"fax-0002.tif", false},
      {".part", false},                    {"fax.part", false},     {".fax.tif", false},
      {".fax.part.tif", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(pages::IsPartialName(c.name), c.partial) << c.name;
  // And the names the files are written under have that shape.
  std::string error;
  OutputFile file;
  ASSERT_TRUE(file.Create(OutputTarget{Path("fax-0002.tif"), Path("fax-0002.tif")},
                          OutputMode::PRIVATE_NEW, error))
      << error;
  ASSERT_EQ(Partials().size(), 1u);
  EXPECT_EQ(Partials()[0].rfind(".fax-0002.tif.", 0), 0u) << Partials()[0];
}

TEST_F(OutputFiles, TheTiffGoesThroughADescriptorOnlyOnceWhole) {
  std::ofstream(Path("doc.txt")) << "one page";
  pages::RenderRequest request;
  request.document = Path("doc.txt");
  request.tiff = Path("out.tif");
  request.header.time = 1700000000;
  std::string error;
  ASSERT_TRUE(pages::RenderDocument(request, error)) << error;
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  request.tiff = "a pipe";
  request.tiff_fd = ends[1];
  auto result = pages::RenderDocument(request, error);
  close(ends[1]);
  ASSERT_TRUE(result) << error;
  EXPECT_EQ(result->files, std::vector<std::string>{"a pipe"});
  // A page of one line is far smaller than a pipe holds.
  std::string through;
  char chunk[4096];
  for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;) through.append(chunk, n);
  close(ends[0]);
  EXPECT_TRUE(through == Slurp(Path("out.tif"))) << through.size() << " bytes";
  EXPECT_FALSE(fs::exists(Path("a pipe")));
}

}  // namespace
}  // namespace qxfax::test
